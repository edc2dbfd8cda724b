#include "page/sandbox.h"

#include "page/sandbox_policy.h"
#include "platform/page_messages.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace page {
namespace {

void say(const std::string& what) {
    std::fprintf(stderr, "quarvel_page: %s\n", what.c_str());
}

std::string error_text(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

int thread_count() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    ::closedir(tasks);
    return count;
}

// Where fonts, fontconfig's configuration and caches, and the toolkit's and
// the C library's loadable parts (plugins, character set converters) live:
// all the program may read, with Landlock or in its mount namespace.
std::vector<std::string> readable_folders() {
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/fontconfig",
                                        "/etc/fonts",       "/var/cache/fontconfig",  "/usr/lib",
                                        "/usr/lib64",       "/usr/share/qt6"};
    const auto under = [&folders](const char* variable, const char* fallback, const char* folder) {
        const char* base = std::getenv(variable);
        std::string path;
        if (base != nullptr && base[0] == '/') {
            path = base;
        } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
            path = std::string(home) + fallback;
        } else {
            return;
        }
        folders.push_back(path + folder);
    };
    under("XDG_DATA_HOME", "/.local/share", "/fonts");
    under("XDG_CACHE_HOME", "/.cache", "/fontconfig");
    under("XDG_CONFIG_HOME", "/.config", "/fontconfig");
    under("HOME", "", "/.fonts");
    under("HOME", "", "/.fontconfig");
    // The sanitizer build's leak check at exit reads the process's maps and
    // threads (its own folder in /proc, no other process's), and its
    // reports read the program for its symbols.
    if (kAddressSanitizer) {
        folders.push_back("/proc/" + std::to_string(::getpid()));
        char program[4096];
        const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
        if (length > 0) {
            folders.emplace_back(program, static_cast<std::size_t>(length));
        }
    }
    return folders;
}

// ---- Landlock ----

// What the kernel's Landlock knows, by the version it reports; the
// installed header may be older than the kernel, so the values are ours.
constexpr std::uint64_t kFsVersion1 = (1ull << 13) - 1; // execute ... make_sym
constexpr std::uint64_t kFsRefer = 1ull << 13;          // version 2
constexpr std::uint64_t kFsTruncate = 1ull << 14;       // version 3
constexpr std::uint64_t kFsIoctlDev = 1ull << 15;       // version 5
constexpr std::uint64_t kFsReadFile = 1ull << 2;
constexpr std::uint64_t kFsReadDir = 1ull << 3;
constexpr std::uint64_t kNetBindTcp = 1ull << 0;        // version 4
constexpr std::uint64_t kNetConnectTcp = 1ull << 1;     // version 4
constexpr std::uint64_t kScopeAbstractUnix = 1ull << 0; // version 6
constexpr std::uint64_t kScopeSignal = 1ull << 1;       // version 6

// The ruleset's attributes as of version 6; an older kernel is given only
// the part it knows.
struct RulesetAttributes {
    std::uint64_t handled_access_fs = 0;
    std::uint64_t handled_access_net = 0; // version 4
    std::uint64_t scoped = 0;             // version 6
};

enum class Landlock { on, unavailable, failed };

Landlock limit_reading_with_landlock(const std::vector<std::string>& folders, std::string& why) {
    const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (version < 0) {
        why = error_text("the kernel has no Landlock", errno);
        return errno == ENOSYS || errno == EOPNOTSUPP ? Landlock::unavailable : Landlock::failed;
    }
    // Every right the kernel knows is handled, so whatever is not allowed
    // below is refused: no file written, made, removed, renamed, linked,
    // truncated or executed, no device's ioctl, no TCP port bound or
    // reached, and from version 6 no signal and no abstract unix socket
    // outside the program.
    RulesetAttributes attributes;
    attributes.handled_access_fs = kFsVersion1;
    attributes.handled_access_fs |= version >= 2 ? kFsRefer : 0;
    attributes.handled_access_fs |= version >= 3 ? kFsTruncate : 0;
    attributes.handled_access_fs |= version >= 5 ? kFsIoctlDev : 0;
    attributes.handled_access_net = version >= 4 ? kNetBindTcp | kNetConnectTcp : 0;
    attributes.scoped = version >= 6 ? kScopeAbstractUnix | kScopeSignal : 0;
    const std::size_t size = version >= 6   ? sizeof attributes
                             : version >= 4 ? offsetof(RulesetAttributes, scoped)
                                            : offsetof(RulesetAttributes, handled_access_net);
    const int ruleset = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0) {
        why = error_text("Landlock's ruleset", errno);
        return Landlock::failed;
    }
    bool ok = true;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) {
            continue; // not on this machine
        }
        struct stat status {};
        landlock_path_beneath_attr rule{};
        rule.parent_fd = fd;
        rule.allowed_access = kFsReadFile;
        if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
            rule.allowed_access |= kFsReadDir;
        }
        if (ok && ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
            why = error_text(("Landlock's rule for " + folder).c_str(), errno);
            ok = false;
        }
        ::close(fd);
    }
    if (ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        why = error_text("Landlock", errno);
        ok = false;
    }
    ::close(ruleset);
    return ok ? Landlock::on : Landlock::failed;
}

// ---- A user and mount namespace, wherever the kernel lets the program make one ----

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// The flags a bind mount keeps when it is made read-only: a mount the
// namespace took from its parent may not lose them.
unsigned long kept_mount_flags(const char* path) {
    struct statvfs status {};
    if (::statvfs(path, &status) != 0) {
        return 0;
    }
    unsigned long flags = 0;
    flags |= (status.f_flag & ST_NOSUID) != 0 ? MS_NOSUID : 0;
    flags |= (status.f_flag & ST_NODEV) != 0 ? MS_NODEV : 0;
    flags |= (status.f_flag & ST_NOEXEC) != 0 ? MS_NOEXEC : 0;
    flags |= (status.f_flag & ST_NOATIME) != 0 ? MS_NOATIME : 0;
    flags |= (status.f_flag & ST_NODIRATIME) != 0 ? MS_NODIRATIME : 0;
    flags |= (status.f_flag & ST_RELATIME) != 0 ? MS_RELATIME : 0;
    if ((flags & (MS_NOATIME | MS_RELATIME)) == 0) {
        flags |= MS_STRICTATIME;
    }
    return flags;
}

// Makes the folders of `path` under `root`, in the new root's memory.
bool make_folders(const std::string& root, const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = root + path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// The folder of the file system the new root is laid on for a moment; any
// that exists will do, as the namespace's own mounts hide nothing of the
// system's.
const char* scratch_folder() {
    for (const char* folder : {"/tmp", "/mnt", "/dev"}) {
        struct stat status {};
        if (::lstat(folder, &status) == 0 && S_ISDIR(status.st_mode)) {
            return folder;
        }
    }
    return nullptr;
}

// Shows the program a root of its own: an empty, read-only file system
// with the folders it may read bound into it read-only, and the system's
// links to them (a merged /usr's /lib). Nothing else of the system is
// there to read. Needs one thread; set up before the privileges go.
bool limit_reading_with_namespaces(std::vector<std::string> folders, std::string& why) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    // The folders that exist, outermost first: a folder within one already
    // bound comes with it.
    std::sort(folders.begin(), folders.end());
    struct Source {
        std::string path;
        int fd = -1;
        bool folder = false;
    };
    std::vector<Source> sources;
    for (const std::string& folder : folders) {
        const bool within = std::any_of(sources.begin(), sources.end(), [&folder](const Source& earlier) {
            return folder.compare(0, earlier.path.size(), earlier.path) == 0 &&
                   folder.size() > earlier.path.size() && folder[earlier.path.size()] == '/';
        });
        struct stat status {};
        if (!within && ::stat(folder.c_str(), &status) == 0 &&
            (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
            sources.push_back({folder, -1, S_ISDIR(status.st_mode)});
        }
    }
    std::vector<std::pair<std::string, std::string>> links;
    std::vector<const char*> linked = {"/lib", "/lib64", "/lib32", "/libx32"};
    if (kAddressSanitizer) {
        linked.push_back("/proc/self"); // to the program's own folder, bound above
    }
    for (const char* name : linked) {
        char target[4096];
        const ssize_t length = ::readlink(name, target, sizeof target - 1);
        if (length > 0) {
            links.emplace_back(name, std::string(target, static_cast<std::size_t>(length)));
        }
    }
    const auto close_sources = [&sources] {
        for (Source& source : sources) {
            if (source.fd >= 0) {
                ::close(std::exchange(source.fd, -1));
            }
        }
    };
    const auto failed = [&](const std::string& what) {
        why = error_text(what.c_str(), errno);
        close_sources();
        return false;
    };

    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return failed("a user and mount namespace");
    }
    // The same user and group inside as outside; no group may be dropped to
    // read what the group may not. (A kernel before 3.19 has no setgroups.)
    if ((!write_file("/proc/self/setgroups", "deny") && errno != ENOENT) ||
        !write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        return failed("the namespace's user");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("the mounts made private");
    }
    // Opened in the new namespace (a bind takes only its own mounts) before
    // anything is mounted over them, and bound from their descriptors.
    for (Source& source : sources) {
        source.fd = ::open(source.path.c_str(), O_PATH | O_CLOEXEC);
        if (source.fd < 0) {
            return failed("the folder " + source.path);
        }
    }
    const char* scratch = scratch_folder();
    if (scratch == nullptr) {
        errno = ENOENT;
        return failed("a folder for the new root");
    }
    const std::string root = scratch;
    if (::mount("quarvel_page", scratch, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") !=
        0) {
        return failed("the new root");
    }
    for (const Source& source : sources) {
        const std::string target = root + source.path;
        const std::size_t slash = source.path.rfind('/');
        const bool made =
            source.folder ? make_folders(root, source.path)
                          : (slash == 0 || make_folders(root, source.path.substr(0, slash))) && [&target] {
                                const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                                return fd >= 0 && ::close(fd) == 0;
                            }();
        const std::string from = "/proc/self/fd/" + std::to_string(source.fd);
        if (!made || ::mount(from.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return failed("a bind of " + source.path);
        }
        if (::mount(nullptr, target.c_str(), nullptr,
                    MS_REMOUNT | MS_BIND | MS_RDONLY | kept_mount_flags(target.c_str()), nullptr) != 0) {
            return failed("a read-only bind of " + source.path);
        }
    }
    close_sources();
    for (const auto& [name, target] : links) {
        if (::symlink(target.c_str(), (root + name).c_str()) != 0) {
            return failed("the link " + name);
        }
    }
    // The new root in place of the old, which goes with all it held.
    if (::chdir(scratch) != 0 || ::syscall(SYS_pivot_root, ".", ".") != 0 ||
        ::umount2(".", MNT_DETACH) != 0 || ::chdir("/") != 0) {
        return failed("the new root in place");
    }
    if (::mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                nullptr) != 0) {
        return failed("the new root read-only");
    }
    return true;
}

// No capability is left, in whatever user namespace the program is: a
// program started by root keeps none of root's.
bool drop_capabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capset, &header, none) == 0 &&
           (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 || errno == EINVAL);
}

// How a test asks for a path the kernel would not take: Landlock or the
// namespaces left aside, or both.
enum class Forced { nothing, no_landlock, no_namespaces, neither };

Forced forced() {
    const char* value = std::getenv(kSandboxVariable);
    if (value == nullptr || value[0] == '\0') {
        return Forced::nothing;
    }
    const std::string_view asked = value;
    if (asked == "no-landlock") {
        return Forced::no_landlock;
    }
    if (asked == "no-namespaces") {
        return Forced::no_namespaces;
    }
    if (asked == "neither") {
        return Forced::neither;
    }
    say(std::string(kSandboxVariable) + "=" + std::string(asked).substr(0, 40) +
        " is not known (no-landlock, no-namespaces or neither): it is left aside");
    return Forced::nothing;
}

// How reading is limited: the namespaces first, as a process under
// Landlock may not mount, then Landlock over them. The namespaces alone
// still show nothing outside the folders; Landlock alone leaves what is
// outside them visible by name (whether it exists, its mode, owner, size
// and times), as it governs opening, not looking up. Neither leaves
// reading unlimited, and the program reads no page.
Sandbox limit_reading() {
    const Forced asked = forced();
    const std::vector<std::string> folders = readable_folders();
    const std::string left_aside = "left aside as " + std::string(kSandboxVariable) + " asks";
    std::string namespaces_why = left_aside;
    const bool namespaces = (asked == Forced::nothing || asked == Forced::no_landlock) &&
                            limit_reading_with_namespaces(folders, namespaces_why);
    // Its folder otherwise is the client's, which /proc/self/cwd would name.
    if (!namespaces && ::chdir("/") != 0) {
        say(error_text("the program's folder could not be left", errno));
        return Sandbox::failed;
    }
    std::string landlock_why = left_aside;
    const Landlock landlock = asked == Forced::nothing || asked == Forced::no_namespaces
                                  ? limit_reading_with_landlock(folders, landlock_why)
                                  : Landlock::unavailable;
    if (namespaces) {
        if (landlock == Landlock::failed) {
            say("Landlock could not be added (" + landlock_why + "): the namespaces alone limit reading");
        }
        return landlock == Landlock::on ? Sandbox::namespaces_and_landlock : Sandbox::namespaces;
    }
    if (landlock == Landlock::on) {
        if (asked == Forced::nothing) {
            say("no namespaces (" + namespaces_why +
                "): Landlock alone limits reading, and what is outside the folders stays visible by name");
        }
        return Sandbox::landlock;
    }
    say("what the program reads could not be limited (namespaces: " + namespaces_why +
        "; Landlock: " + landlock_why + "): it lays out no page");
    return Sandbox::failed;
}

} // namespace

void close_inherited_descriptors(int keep) {
    const auto close_between = [](unsigned first, unsigned last) {
        if (first > last || ::close_range(first, last, 0) == 0) {
            return;
        }
        rlimit open_files{};
        const rlim_t most =
            ::getrlimit(RLIMIT_NOFILE, &open_files) == 0 && open_files.rlim_cur != RLIM_INFINITY
                ? open_files.rlim_cur
                : 1024;
        for (rlim_t fd = first; fd < most && fd <= last; ++fd) {
            ::close(static_cast<int>(fd));
        }
    };
    if (keep <= STDERR_FILENO) {
        close_between(STDERR_FILENO + 1, ~0u);
        return;
    }
    close_between(STDERR_FILENO + 1, static_cast<unsigned>(keep) - 1);
    close_between(static_cast<unsigned>(keep) + 1, ~0u);
}

Sandbox enter_sandbox() {
    // Landlock, the namespaces, the privileges and the filter bound the
    // calling thread only: another one would be left out.
    if (thread_count() != 1) {
        say("the sandbox was not entered: the program runs more than one thread");
        return Sandbox::failed;
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        say("the sandbox was not entered: new privileges could not be turned off");
        return Sandbox::failed;
    }
    const Sandbox reading = limit_reading();
    if (reading == Sandbox::failed) {
        return Sandbox::failed;
    }
    // Not dumpable (no core, no tracing by its user) only now: a process
    // that is not dumpable could not have written its namespace's user.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 || !drop_capabilities()) {
        say("the sandbox was not entered: its privileges could not be dropped");
        return Sandbox::failed;
    }
    // No file grows; a write that would is an error, not the end of the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit no_file{0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &no_file) != 0) {
        say("the sandbox was not entered: the file size could not be limited");
        return Sandbox::failed;
    }
    // The last step: nothing after it needs a call the filter refuses.
    if (!sandbox_detail::load_filter({::getpid()})) {
        say("the sandbox was not entered: the system call filter could not be loaded");
        return Sandbox::failed;
    }
    return reading;
}

} // namespace page
