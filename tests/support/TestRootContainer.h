// A root container of the test's own for the length of a scope (a fixture
// member, or a block): the code under test roots its objects in it
// (GC_AddRoot), as it roots them in the run's container in a game. The one
// installed before comes back with the scope.
//
// Unlike the run's, this container is no root of the collector itself: it
// keeps nothing alive, and a collection would free it with everything else.
// A fixture whose objects are its own to delete keeps collections off while
// they live (GC_SetScriptEnabled(false) for the step's pass); one that
// collects protects the container as it protects its other objects.
#pragma once

#include "Files/Code/GC.h"

class TestRootContainer
{
  public:
    TestRootContainer() : m_container(new GCObjectContainer()), m_saved(g_pRootContainer)
    {
        g_pRootContainer = m_container;
    }
    ~TestRootContainer()
    {
        g_pRootContainer = m_saved;
        delete m_container;
    }
    TestRootContainer(const TestRootContainer&) = delete;
    TestRootContainer& operator=(const TestRootContainer&) = delete;

    GCObjectContainer* Get() const { return m_container; }

  private:
    GCObjectContainer* m_container;
    GCObjectContainer* m_saved;
};
