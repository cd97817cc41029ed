/*
 * Captures the calling thread's stack and writes it as text in two ways. The address form uses
 * only stack memory and the caller's buffer, so a signal handler can use it once prime_backtrace()
 * has run. The symbolized form opens a libdwfl session on the running process and adds function
 * names and source lines to the same numbered addresses. Whatever can't be resolved is left out,
 * down to the bare address.
 */
#include "diagnostics/backtrace_text.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace mirtolex_console::diagnostics {

namespace {

// Pads to four columns, so 3 becomes "   3: " and 127 becomes " 127: ".
void write_frame_number(TextBuffer& out, int index) {
    if (index < 1000) out.character(' ');
    if (index < 100) out.character(' ');
    if (index < 10) out.character(' ');
    out.decimal(static_cast<std::uint64_t>(index)).text(": ");
}

struct DwflDeleter {
    void operator()(Dwfl* session) const { dwfl_end(session); }
};

// Returns null when the session can't be set up or the process's mappings can't be read. The
// callbacks are static because the session keeps a pointer to them. Modules have to be reported
// and the report ended before addresses are looked up.
std::unique_ptr<Dwfl, DwflDeleter> open_own_process() {
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_linux_proc_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
        .section_address = nullptr,
        .debuginfo_path = nullptr,
    };
    std::unique_ptr<Dwfl, DwflDeleter> session(dwfl_begin(&callbacks));
    if (!session) return nullptr;
    if (dwfl_linux_proc_report(session.get(), ::getpid()) != 0 ||
        dwfl_report_end(session.get(), nullptr, nullptr) != 0) {
        return nullptr;
    }
    return session;
}

// The demangler returns memory from malloc, hence free as the deleter. A name that is not a
// mangled C++ name, such as main, is returned unchanged.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace

void prime_backtrace() {
    // The frames are thrown away; only the side effect of the first call counts.
    void* frames[4];
    (void)::backtrace(frames, 4);
}

void write_backtrace_addresses(TextBuffer& out) {
    void* frames[max_backtrace_frames];
    const int count = ::backtrace(frames, max_backtrace_frames);
    for (int i = 0; i < count; ++i) {
        write_frame_number(out, i);
        out.hexadecimal(reinterpret_cast<std::uintptr_t>(frames[i]), 16).character('\n');
    }
}

std::string symbolized_backtrace() {
    void* frames[max_backtrace_frames];
    const int count = ::backtrace(frames, max_backtrace_frames);
    // May be null; the loop then still writes the numbered addresses.
    const auto session = open_own_process();
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        // The buffer is reused for each frame and its text is copied out before the next round.
        // Number and address take 24 characters, well within 64.
        TextBuffer head(line, sizeof line);
        write_frame_number(head, i);
        head.hexadecimal(address, 16);
        text += head.view();
        // A return address points after the call: look up the call itself.
        const Dwarf_Addr lookup = i == 0 ? address : address - 1;
        Dwfl_Module* module = session ? dwfl_addrmodule(session.get(), lookup) : nullptr;
        if (const char* name = module ? dwfl_module_addrname(module, lookup) : nullptr) {
            text += ' ';
            text += demangled(name);
        }
        // Module, line entry and file name can each be missing, so the location is added only when
        // the whole chain succeeds.
        if (Dwfl_Line* source = module ? dwfl_module_getsrc(module, lookup) : nullptr) {
            int line_number = 0;
            if (const char* file =
                    dwfl_lineinfo(source, nullptr, &line_number, nullptr, nullptr, nullptr)) {
                text += "\n             at ";
                text += file;
                text += ':';
                text += std::to_string(line_number);
            }
        }
        text += '\n';
    }
    return text;
}

}  // namespace mirtolex_console::diagnostics
