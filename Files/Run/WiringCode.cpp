// The script run-time's services: calls, code records, function objects and
// lookups, the instance record's assets, physics, rooms and code, the object
// model, the variable accesses and the built-in variables. Files/Code sits
// below the runner, the game data, the built-in library and the graphics in
// the layout; this file names their functions for the script run-time.
#include "Files/Run/Wiring.h"

#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Script.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInGame.h"
#include "Files/Code/Variable_BuiltInPhysics.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_Type.h"
#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Event.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"

void Wire_CallServices()
{
    CallServices calls = {};
    calls.profilerEnabled = nullptr;         // profiler
    calls.profilerEnter = nullptr;           // profiler
    calls.profilerLeave = nullptr;           // profiler
    calls.makeStateCurrent = nullptr;        // byte-code interpreter
    calls.makeMethod = Method_MakeFromIndex; // Files/Function
    calls.pushCallFrame = nullptr;           // byte-code interpreter
    calls.setLocalsShared = nullptr;         // byte-code interpreter
    calls.setSelf = nullptr;                 // byte-code interpreter
    calls.localSlotCount = VARI_LocalCount;  // Files/Runner
    calls.ignoreBadReferences = nullptr;     // byte-code interpreter
    calls.extensionCall = nullptr;           // extensions
    Call_Services() = calls;
}

void Wire_CodeServices()
{
    CodeServices code = {};
    code.newBuffer = nullptr;       // byte-code interpreter
    code.deleteBuffer = nullptr;    // byte-code interpreter
    code.bufferLength = nullptr;    // byte-code interpreter
    code.bufferData = nullptr;      // byte-code interpreter
    code.execute = nullptr;         // byte-code interpreter
    code.getArguments = nullptr;    // byte-code interpreter
    code.setArguments = nullptr;    // byte-code interpreter
    code.debugSourceText = GameData_DebugSourceText; // Files/Runner
    code.debugLineTable = GameData_DebugLineTable;   // Files/Runner
    code.profilerIsOn = nullptr;    // profiler
    code.profilerPush = nullptr;    // profiler
    code.profilerPop = nullptr;     // profiler
    Code_Services() = code;
}

void Wire_FunctionCallServices()
{
    FunctionCallServices calls = {};
    calls.newLocals = nullptr;     // byte-code interpreter
    calls.execute = nullptr;       // byte-code interpreter
    calls.firstOfTarget = nullptr; // byte-code interpreter
    FunctionObjects_CallServices() = calls;
}

void Wire_FunctionLookupHooks()
{
    FunctionLookupHooks lookups = {};
    lookups.scriptFindIndex = Script_FindIndex; // Files/Code
    lookups.extensionFindFunction = nullptr;    // extensions
    lookups.extensionGetArgCount = nullptr;     // extensions
    Function_LookupHooks() = lookups;
}

void Wire_InstanceRoomServices()
{
    InstanceRoomServices rooms = {};
    rooms.currentDrawDepth = nullptr; // layer built-ins
    Instance_SetRoomServices(&rooms);
}

void Wire_InstanceAssetServices()
{
    InstanceAssetServices assets = {};
    assets.deleteSkeleton = nullptr; // skeletons
    assets.copySkeleton = nullptr;   // skeletons
    Instance_SetAssetServices(&assets);
}

void Wire_InstancePhysicsServices()
{
    InstancePhysicsServices physics = {};
    physics.deletePhysicsObject = nullptr; // physics
    physics.roomWorld = nullptr;           // physics
    physics.pixelToMetre = nullptr;        // physics
    physics.bindFixture = nullptr;         // physics
    Instance_SetPhysicsServices(&physics);
}

void Wire_PhysicsBodyServices()
{
    PhysicsBodyServices bodies = {};
    bodies.worldScale = nullptr;          // physics
    bodies.bodyValues = nullptr;          // physics
    bodies.setAngle = nullptr;            // physics
    bodies.wake = nullptr;                // physics
    bodies.setAngularVelocity = nullptr;  // physics
    bodies.setPosition = nullptr;         // physics
    bodies.setLinearVelocity = nullptr;   // physics
    bodies.setLinearDamping = nullptr;    // physics
    bodies.setAngularDamping = nullptr;   // physics
    bodies.setBullet = nullptr;           // physics
    bodies.setFixedRotation = nullptr;    // physics
    bodies.setActive = nullptr;           // physics
    bodies.collisionPointCount = nullptr; // physics
    bodies.collisionPoint = nullptr;      // physics
    bodies.collisionNormal = nullptr;     // physics
    PhysicsBody_SetServices(&bodies);
}

void Wire_InstanceCodeServices()
{
    InstanceCodeServices code = {};
    code.newMethodPrototype = Method_NewPrototype; // Files/Code
    Instance_SetCodeServices(&code);
}

void Wire_VariableNameServices()
{
    VariableNameServices names = {};
    names.findMemberId = VariableNames_FindMemberId;  // Files/Code
    names.findOrAddId = VariableNames_FindOrAddId;    // Files/Code
    names.findBuiltinVariable = BuiltinVariable_Find; // Files/Code
    names.getName = VariableNames_GetName;            // Files/Code
    ObjectMembers_SetVariableNameServices(&names);
}

void Wire_InterpreterTryServices()
{
    InterpreterTryServices tries = {};
    tries.currentState = nullptr;      // byte-code interpreter
    tries.previousState = nullptr;     // byte-code interpreter
    tries.currentFrame = nullptr;      // byte-code interpreter
    tries.frameMarker = nullptr;       // byte-code interpreter
    tries.frameTryList = nullptr;      // byte-code interpreter
    tries.enteredFrameCount = nullptr; // byte-code interpreter
    tries.popCallFrame = nullptr;      // byte-code interpreter
    tries.resumeAt = nullptr;          // byte-code interpreter
    tries.stackBase = nullptr;         // byte-code interpreter
    tries.currentSelf = nullptr;       // byte-code interpreter
    tries.currentOther = nullptr;      // byte-code interpreter
    tries.setSelfOther = nullptr;      // byte-code interpreter
    tries.argumentCount = nullptr;     // byte-code interpreter
    tries.argumentPointer = nullptr;   // byte-code interpreter
    tries.saveState = nullptr;         // byte-code interpreter
    tries.restoreState = nullptr;      // byte-code interpreter
    tries.freeSavedState = nullptr;    // byte-code interpreter
    Interpreter_TryServices() = tries;
}

void Wire_VariableInterpreterServices()
{
    VariableInterpreterServices interpreter = {};
    interpreter.currentCodeStatics = nullptr; // byte-code interpreter
    interpreter.runningSelf = nullptr;        // byte-code interpreter
    interpreter.resolveTarget = nullptr;      // byte-code interpreter
    interpreter.readTarget = nullptr;         // byte-code interpreter
    Variable_SetInterpreterServices(&interpreter);
}

void Wire_ObjectModelServices()
{
    ObjectModelServices model = {};
    model.newProperty = Property_New;                  // Files/Code
    model.initPlainStruct = Object_InitPlainStruct;    // Files/Code
    model.defaultGet = JS_DefaultGet;                  // Files/Code
    model.defaultDelete = JS_DefaultDelete;            // Files/Code
    model.defaultDefine = JS_DefineOwnProperty;        // Files/Code
    model.newStruct = Model_NewStruct;                 // Files/Code
    model.getChainMember = Model_GetChainMember;       // Files/Code
    model.callFunction = Model_CallFunction;           // Files/Code
    model.newNativeFunction = Model_NewNativeFunction; // Files/Code
    ObjectMembers_SetModelServices(&model);
}

void Wire_GlobalVariableServices()
{
    GlobalVariableServices globals = {};
    globals.scriptArguments = nullptr;         // byte-code interpreter
    globals.performEventAll = PerformEventAll; // Files/Run
    GlobalVariables_SetServices(&globals);
}

void Wire_GameVariableServices()
{
    GameVariableServices variables = {};
    variables.nowAsTm = Date_NowAsTmInto;                         // Files/Function
    variables.mouseRoomPosition = Graphics_MouseRoomPosition;     // Files/Graphics
    variables.applicationSurface = Graphics_ApplicationSurfaceId; // Files/Graphics
    GameVariables_SetServices(&variables);
}

namespace
{

bool TraceEnabled()
{
    return g_RunnerOptions.trace;
}

bool InLoadedData(const void* pointer)
{
    return GameData_IsInImage(pointer) || GameData_IsInDebugCompanion(pointer);
}

} // namespace

void Wire_VMServices()
{
    VMServices vm = {};
    vm.inImage = InLoadedData;         // Files/Runner
    vm.stringCount = Strings_Count;    // Files/Runner
    vm.stringText = Strings_Get;       // Files/Runner
    vm.traceEnabled = TraceEnabled;    // Files/Run
    vm.debuggerServerExists = nullptr; // debugger
    VM_Services() = vm;
}
