#pragma once
// Stand-in only: environment settings that make the stand-in engine fail where the real
// platform can fail, so that the host's failure paths can be tested. Each is read with
// GetEnvironmentVariableW at the moment it matters (so a test may set it in its own process
// with SetEnvironmentVariableW before the call):
//
//   STANDIN_FAIL_ENGINE_CREATE=1     FlutterDesktopEngineCreate yields null.
//   STANDIN_FAIL_VIEW_CONTROLLER=1   FlutterDesktopViewControllerCreate yields null and ends
//                                    the engine it was given; the wrapper's
//                                    flutter::FlutterViewController then writes "Failed to
//                                    create view controller." to std::cerr, keeps its engine
//                                    object (whose engine has ended) and has no view. Read at
//                                    each creation.
//   STANDIN_ENGINE_NOT_RUNNING=1     FlutterDesktopEngineGetPluginRegistrar yields null as for
//                                    an engine that is not running; the wrapper's
//                                    GetRegistrarForPlugin writes "Cannot get plugin registrar
//                                    on an engine that isn't running; call Run first." to
//                                    std::cerr and yields null. Read at each lookup.
//   STANDIN_CLAIM_MESSAGE=<msg>:<result>
//                                    FlutterDesktopViewControllerHandleTopLevelWindowProc
//                                    claims window message <msg> (decimal, or hex with 0x)
//                                    and yields <result> (decimal, may be negative, or hex).
//                                    Several pairs may be given, separated by ';'
//                                    ("0x1D:7;0x5:0"). Read when the view controller is made.
//
// Anything else (unset, empty, "0") leaves the engine working normally.

#define STANDIN_FAIL_ENGINE_CREATE_VAR L"STANDIN_FAIL_ENGINE_CREATE"
#define STANDIN_FAIL_VIEW_CONTROLLER_VAR L"STANDIN_FAIL_VIEW_CONTROLLER"
#define STANDIN_ENGINE_NOT_RUNNING_VAR L"STANDIN_ENGINE_NOT_RUNNING"
#define STANDIN_CLAIM_MESSAGE_VAR L"STANDIN_CLAIM_MESSAGE"
