// The script run-time's services: calls, code records, function objects and
// lookups, the instance record's assets, physics, rooms and code, the object
// model, the variable accesses and the built-in variables. Files/Code sits
// below the runner, the game data, the built-in library and the graphics in
// the layout; this file names their functions for the script run-time.
#include "Files/Animation/Skeleton.h"
#include "Files/Debug/Breakpoints.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Run/Wiring.h"

#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Script.h"
#include "Files/Code/SpecialBuiltins.h"
#include "Files/Code/VM.h"
#include "Files/Code/VMInterfaces.h"
#include "Files/Code/VMVariables.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Code/Variable_BuiltInGame.h"
#include "Files/Code/Variable_BuiltInPhysics.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_Type.h"
#include "Files/Graphics/GraphicsInstall.h"
#include "Files/Object/Object.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsBodyServices.h"
#include "Files/Physics/PhysicsInstanceServices.h"
#include "Files/Room/Room.h"
#include "Files/Room/RoomDraw.h"
#include "Files/Run/CommandLine.h"
#include "Files/Run/Event.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"

namespace
{

// The first instance (or struct) of a target number's iteration.
ZkObjectBase* FirstOfTarget(CInstance* self, CInstance* other, int32_t target)
{
    // Init takes the target first, while this function takes it last. Self and other have the same
    // type, so swapping them would compile without a warning and resolve the target from the wrong
    // side.
    CWithIterator iterator;
    iterator.Init(target, self, other, false);
    // Current is read straight after Init, with no step in between, which is what makes this the
    // first match. The result is not tested here, so the caller gets whatever the iterator holds
    // for a target that matches nothing.
    return iterator.Current();
}

} // namespace

// Gives script calls their way to the profiler, the interpreter, method creation and extensions.
void Wire_CallServices()
{
    CallServices calls = {};
    calls.profilerEnabled = Profiler_Active;            // Files/Debug
    // Calls use the PushBuiltin and PopBuiltin pair, while the code records use PushCode with
    // Profiler_Pop. Keep each push with its own pop when changing either table.
    calls.profilerEnter = Profiler_PushBuiltin;         // Files/Debug
    calls.profilerLeave = Profiler_PopBuiltin;          // Files/Debug
    calls.makeStateCurrent = VM_MakeStateCurrent;       // Files/Code
    calls.makeMethod = Method_MakeFromIndex;            // Files/Function
    calls.pushCallFrame = VM_PushScriptCall;            // Files/Code
    calls.setLocalsShared = VM_SetLocalsShared;         // Files/Code
    calls.setSelf = VM_SetStateSelf;                    // Files/Code
    calls.localSlotCount = VARI_LocalCount;             // Files/Runner
    calls.ignoreBadReferences = VM_IgnoreBadReferences; // Files/Code
    calls.extensionCall = Extension_CallFunctionById;   // Files/Extension
    // The accessor's result is assigned to, so the whole table is replaced, including members not
    // named above, which become null. A test that puts in its own member must do so after this
    // call. The same holds for the other tables in this file that are set by assignment.
    Call_Services() = calls;
}

// Code records hold no interpreter knowledge of their own here: buffers, execution and arguments
// go through the VM functions. The debug text and line table come from the game data, and the
// profiler entries bracket a run.
void Wire_CodeServices()
{
    CodeServices code = {};
    code.newBuffer = VM_NewCodeBuffer;               // Files/Code
    code.deleteBuffer = VM_DeleteCodeBuffer;         // Files/Code
    code.bufferLength = VM_CodeBufferLength;         // Files/Code
    code.bufferData = VM_CodeBufferData;             // Files/Code
    code.execute = VM_ExecuteForCode;                // Files/Code
    // Arguments have a getter and a setter, so a caller can keep the current ones, run code with
    // others and put the first ones back.
    code.getArguments = VM_GetArguments;             // Files/Code
    code.setArguments = VM_SetArguments;             // Files/Code
    code.debugSourceText = GameData_DebugSourceText; // Files/Runner
    code.debugLineTable = GameData_DebugLineTable;   // Files/Runner
    code.profilerIsOn = Profiler_Active;             // Files/Debug
    code.profilerPush = Profiler_PushCode;           // Files/Debug
    code.profilerPop = Profiler_Pop;                 // Files/Debug
    Code_Services() = code;
}

void Wire_FunctionCallServices()
{
    FunctionCallServices calls = {};
    calls.newLocals = VM_NewCallLocals;  // Files/Code
    calls.execute = VM_ExecuteFunction;  // Files/Code
    // This points to the wrapper at the top of the file. A plain function pointer cannot hold an
    // iterator object, so the wrapper does the set-up and the read in one call.
    calls.firstOfTarget = FirstOfTarget; // Files/Object
    FunctionObjects_CallServices() = calls;
}

// Lets a name be looked up among scripts and extension functions. The argument count is asked of
// the extension code by a function of its own, so it is not part of the look-up's result.
void Wire_FunctionLookupHooks()
{
    FunctionLookupHooks lookups = {};
    lookups.scriptFindIndex = Script_FindIndex;             // Files/Code
    lookups.extensionFindFunction = Extension_FindFunction; // Files/Extension
    lookups.extensionGetArgCount = Extension_GetArgCount;   // Files/Extension
    Function_LookupHooks() = lookups;
}

void Wire_InstanceRoomServices()
{
    InstanceRoomServices rooms = {};
    rooms.currentDrawDepth = RoomDraw_CurrentDepth; // Files/Room
    Instance_SetRoomServices(&rooms);
}

void Wire_CollectorHooks()
{
    // The collector takes one function instead of a table. It is the same Room_CurrentExists that
    // the object iteration uses as roomExists, so the two agree on whether a room is current.
    GC_SetRoomCurrentQuery(Room_CurrentExists); // Files/Room
}

// An instance has to delete and copy its skeleton without knowing the type's insides. Both entries
// come from SkeletonAnimation, so copies are released by the same code that made them.
void Wire_InstanceAssetServices()
{
    InstanceAssetServices assets = {};
    assets.deleteSkeleton = SkeletonAnimation_Delete; // Files/Animation
    assets.copySkeleton = SkeletonAnimation_Copy;     // Files/Animation
    Instance_SetAssetServices(&assets);
}

void Wire_InstancePhysicsServices()
{
    InstancePhysicsServices physics = {};
    physics.deletePhysicsObject = PhysicsInstance_DeletePhysicsObject; // Files/Physics
    physics.roomWorld = PhysicsInstance_RoomWorld;                     // Files/Physics
    physics.pixelToMetre = PhysicsInstance_PixelToMetre;               // Files/Physics
    physics.bindFixture = PhysicsInstance_BindFixture;                 // Files/Physics
    Instance_SetPhysicsServices(&physics);
}

void Wire_PhysicsBodyServices()
{
    PhysicsBodyServices bodies = {};
    // The fill comes first and the three collision members after it, so the values set here stand
    // whatever the fill wrote to them. Moved below them, the fill could overwrite all three.
    PhysicsBodyServices_Fill(&bodies);
    bodies.collisionPointCount = Physics_CollisionPointCount; // Files/Physics
    bodies.collisionPoint = Physics_CollisionPoint;           // Files/Physics
    bodies.collisionNormal = Physics_CollisionNormal;         // Files/Physics
    PhysicsBody_SetServices(&bodies);
}

void Wire_InstanceCodeServices()
{
    InstanceCodeServices code = {};
    code.newMethodPrototype = Method_NewPrototype; // Files/Code
    Instance_SetCodeServices(&code);
}

// Member names and ids are resolved through one set of VariableNames functions, so an id found
// here can be turned back into its name. Built-in variables are found by a separate function.
void Wire_VariableNameServices()
{
    VariableNameServices names = {};
    names.findMemberId = VariableNames_FindMemberId;  // Files/Code
    names.findOrAddId = VariableNames_FindOrAddId;    // Files/Code
    names.findBuiltinVariable = BuiltinVariable_Find; // Files/Code
    names.getName = VariableNames_GetName;            // Files/Code
    ObjectMembers_SetVariableNameServices(&names);
}

// Exposes the interpreter's states, frames, try lists and self and other to the try handling,
// which then needs no access to the VM's own structures.
void Wire_InterpreterTryServices()
{
    InterpreterTryServices tries = {};
    tries.currentState = VM_TryCurrentState;           // Files/Code
    tries.previousState = VM_TryPreviousState;         // Files/Code
    tries.currentFrame = VM_TryCurrentFrame;           // Files/Code
    tries.frameMarker = VM_TryFrameMarker;             // Files/Code
    tries.frameTryList = VM_TryFrameList;              // Files/Code
    tries.enteredFrameCount = VM_TryEnteredFrameCount; // Files/Code
    tries.popCallFrame = VM_TryPopCallFrame;           // Files/Code
    tries.resumeAt = VM_TryResumeAt;                   // Files/Code
    tries.stackBase = VM_TryStackBase;                 // Files/Code
    tries.currentSelf = VM_TryCurrentSelf;             // Files/Code
    tries.currentOther = VM_TryCurrentOther;           // Files/Code
    tries.setSelfOther = VM_TrySetSelfOther;           // Files/Code
    tries.argumentCount = VM_TryArgumentCount;         // Files/Code
    tries.argumentPointer = VM_TryArgumentPointer;     // Files/Code
    // Saving, restoring and freeing a state go together. Whatever the first one produces must be
    // understood by the other two, so replace all three or none.
    tries.saveState = VM_TrySaveState;                 // Files/Code
    tries.restoreState = VM_TryRestoreState;           // Files/Code
    tries.freeSavedState = VM_TryFreeSavedState;       // Files/Code
    Interpreter_TryServices() = tries;
}

// The variable accesses reach the running code's statics, its self and a target's value through
// these four, because they depend on what the interpreter is executing at that moment.
void Wire_VariableInterpreterServices()
{
    VariableInterpreterServices interpreter = {};
    interpreter.currentCodeStatics = VM_RunningCodeStatics; // Files/Code/VMVariableServices.cpp
    interpreter.runningSelf = VM_RunningSelf;               // Files/Code/VMVariableServices.cpp
    interpreter.resolveTarget = VM_ResolveTarget;           // Files/Code/VMVariableServices.cpp
    interpreter.readTarget = VM_GetFromTarget;              // Files/Code/VMVariableServices.cpp
    Variable_SetInterpreterServices(&interpreter);
}

// Default get, delete and define are wired as functions, so the object members can fall back on
// them without including the property code. The remaining entries create structs, properties and
// native functions, read a chain member or call a function.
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
    globals.scriptArguments = VM_ScriptArguments; // Files/Code
    // PerformEventAll lives with the event dispatch in Files/Run, above the script run-time, which
    // is why a global variable's access reaches it by pointer.
    globals.performEventAll = PerformEventAll;    // Files/Run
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
    // The option is read on each call, not copied when the table is filled. If trace is false at
    // wiring time and set to true later, the next call returns true.
    return g_RunnerOptions.trace;
}

bool InLoadedData(const void* pointer)
{
    // The debug companion is asked only when the image does not hold the pointer. An address in
    // the image gives true at once, one in the companion gives true after the second test, and one
    // in neither gives false.
    return GameData_IsInImage(pointer) || GameData_IsInDebugCompanion(pointer);
}

} // namespace

void Wire_VMServices()
{
    VMServices vm = {};
    // The member is called inImage, but the wrapper also accepts addresses in the debug companion,
    // so a true answer does not prove that the pointer lies in the game image itself.
    vm.inImage = InLoadedData;                          // Files/Runner
    vm.stringCount = Strings_Count;                     // Files/Runner
    vm.stringText = Strings_Get;                        // Files/Runner
    vm.traceEnabled = TraceEnabled;                     // Files/Run
    vm.debuggerServerExists = Debugger_InterfaceExists; // Files/Debug
    vm.debuggerStepBreaks = Debugger_StepBreaks;        // Files/Debug
    vm.debuggerTakePause = Debugger_TakeBreakRequest;   // Files/Debug
    vm.debuggerCodeWord = Debug_OriginalCodeWord;       // Files/Debug
    VM_Services() = vm;
}
