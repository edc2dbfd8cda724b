// The toolkit runs out of memory inside the real page program: a test's
// launcher loads this library into quarvel_page with LD_PRELOAD. While the
// toolkit takes in a page whose markup holds "toolkit-out-of-memory"
// (QTextDocument::setHtml, which builds the document the page is laid out
// from), the first allocation the toolkit's own code asks for throws
// std::bad_alloc, as it does when the program reaches its memory limit
// there. The exception leaves through the toolkit's frames, which have
// nothing to clean up after it, as it would then. Every other allocation
// goes where it went.

#include <QLatin1String>
#include <QString>
#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <new>

class QTextDocument;

namespace {

using Allocate = void* (*)(std::size_t);
using SetHtml = void (*)(QTextDocument*, const QString&);

constexpr const char* kSetHtml = "_ZN13QTextDocument7setHtmlERK7QString";

std::atomic<bool> g_armed{false};
// Where the toolkit's library is loaded, once known.
std::atomic<const void*> g_toolkit{nullptr};

// The allocation function after this library's: the C++ runtime's, or the
// sanitizers'. The first ones may come before this library's constructors.
Allocate next_allocation(std::atomic<Allocate>& next, const char* name) {
    Allocate found = next.load(std::memory_order_relaxed);
    if (found == nullptr) {
        found = reinterpret_cast<Allocate>(::dlsym(RTLD_NEXT, name));
        next.store(found, std::memory_order_relaxed);
    }
    return found;
}

bool called_from_toolkit(const void* caller) {
    Dl_info info{};
    const void* toolkit = g_toolkit.load();
    return toolkit != nullptr && ::dladdr(caller, &info) != 0 && info.dli_fbase == toolkit;
}

void* allocate(std::atomic<Allocate>& next, const char* name, std::size_t size, const void* caller) {
    if (g_armed.load() && called_from_toolkit(caller)) {
        g_armed = false;
        throw std::bad_alloc();
    }
    return next_allocation(next, name)(size);
}

std::atomic<Allocate> g_new{nullptr};
std::atomic<Allocate> g_new_array{nullptr};

} // namespace

void* operator new(std::size_t size) {
    return allocate(g_new, "_Znwm", size, __builtin_return_address(0));
}

void* operator new[](std::size_t size) {
    return allocate(g_new_array, "_Znam", size, __builtin_return_address(0));
}

// QTextDocument::setHtml(const QString&), in place of the toolkit's: armed
// while the toolkit takes in the marked page.
void set_html(QTextDocument* document, const QString& html) __asm__("_ZN13QTextDocument7setHtmlERK7QString");
void set_html(QTextDocument* document, const QString& html) {
    static const auto toolkits = reinterpret_cast<SetHtml>(::dlsym(RTLD_NEXT, kSetHtml));
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(toolkits), &info) != 0) {
        g_toolkit = info.dli_fbase;
    }
    g_armed = html.contains(QLatin1String("toolkit-out-of-memory"));
    toolkits(document, html);
    g_armed = false;
}
