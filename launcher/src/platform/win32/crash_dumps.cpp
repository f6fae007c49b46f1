#include "platform/crash_dumps.hpp"

#include <windows.h>

namespace vaelmoor::platform {
namespace {

// Windows Error Reporting writes its dump (and any LocalDumps the machine
// configured) from the default unhandled-exception path; ending the process
// here first means no dump is taken. A debugger or a dump tool attached on
// purpose still sees everything: that needs rights over the process anyway.
LONG WINAPI end_without_dump(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 1;
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::error_code keep_out_of_crash_dumps() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(end_without_dump);
    return {};
}

}  // namespace vaelmoor::platform
