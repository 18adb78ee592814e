#include "host/fusion/reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <RWObj.hxx>
#include <RWStl.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TCollection_AsciiString.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "host/base.h"
#include "host/core/fault_helpers.h"
#include "util/format.h"
#include "util/numeric.h"
#include "util/text.h"

// Set by the sanitizers' runtime when the process has one (a fuzzing build).
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace host::fusion::reader {

using core::detail::failed;

namespace {

// The child's answer: one tag byte, then the payload.
constexpr char kOk = 'O', kError = 'E', kOutOfMemory = 'M';

// ---- a length-prefixed byte form -------------------------------------------------------------------

void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_bytes(std::string& out, const std::string& s) {
    put_u64(out, s.size());
    out += s;
}

class Bytes {
public:
    explicit Bytes(const std::string& s) : s_(s) {}
    std::uint64_t u64() {
        need(8);
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s_[pos_ + i])) << (8 * i);
        pos_ += 8;
        return v;
    }
    double real() {
        std::uint64_t u = u64();
        double d;
        std::memcpy(&d, &u, sizeof d);
        return d;
    }
    char byte() {
        need(1);
        return s_[pos_++];
    }
    std::string bytes() {
        std::uint64_t n = u64();
        need(n);
        std::string r = s_.substr(pos_, n);
        pos_ += n;
        return r;
    }
    bool done() const { return pos_ == s_.size(); }

private:
    void need(std::uint64_t n) const {
        if (n > s_.size() - pos_) throw failed("the reader's answer is cut short");
    }
    const std::string& s_;
    std::size_t pos_ = 0;
};

void put_real(std::string& out, double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    put_u64(out, u);
}

// ---- the child --------------------------------------------------------------------------------------

std::uint64_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The child's processor-time limit (soft; the hard one is a second more):
// a second past its wall-clock time, so a reader that spins is stopped even
// when the wall clock is not watched.
std::int64_t cpu_limit_seconds(const Limits& limits) { return limits.time.count() / 1000 + 1; }

// Closes every descriptor the child inherited but standard input, output
// and error and `keep`: a file the parent holds open (a run's lock, an
// output it is writing) must not stay open, or locked, in a reader that
// outlives it for a moment.
void close_inherited(int keep) {
    if (keep != 3) {
        if (::dup2(keep, 3) < 0) ::_exit(4);
        keep = 3;
    }
    if (::close_range(4, ~0U, 0) == 0) return;
    const long most = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 4; fd < (most > 0 ? std::min(most, 1L << 20) : 1024L); ++fd) ::close(static_cast<int>(fd));
}

[[noreturn]] void child_main(pid_t parent, int fd, int err_fd, const Limits& limits, std::uint64_t in_use,
                             const std::function<std::string()>& read) {
    // The reader ends with the run that started it, however the run ends (a
    // signal, a kill, a crash): the parent-death signal, and the check that
    // the parent did not end before it was set.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(5);
    // Both pipes above standard error, whatever the parent had closed.
    fd = ::fcntl(fd, F_DUPFD, 10);
    if (err_fd >= 0) err_fd = ::fcntl(err_fd, F_DUPFD, 10);
    if (fd < 0) ::_exit(4);
    // A crash ends the child by its signal: no handler of the parent's (a
    // sanitizer's report, a fuzzer's record of the input as its own crash)
    // runs here, and no core file is written.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, SIG_DFL);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    rlimit as{in_use + limits.memory_bytes, in_use + limits.memory_bytes};
    setrlimit(RLIMIT_AS, &as);
    auto secs = static_cast<rlim_t>(cpu_limit_seconds(limits));
    rlimit cpu{secs, secs + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    // The library's messages go nowhere; what reaches standard error (the C
    // library's last words before an abort) is kept for the parent, never
    // shown to the user beside the reader's one error line.
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, STDOUT_FILENO);
    if (err_fd >= 0) ::dup2(err_fd, STDERR_FILENO);
    else if (devnull >= 0) ::dup2(devnull, STDERR_FILENO);
    close_inherited(fd);
    fd = 3;
    std::string answer;
    try {
        answer = std::string(1, kOk) + read();
    } catch (const std::bad_alloc&) {
        answer = std::string(1, kOutOfMemory);
    } catch (const Standard_OutOfMemory&) {
        answer = std::string(1, kOutOfMemory);
    } catch (const Standard_Failure& e) {
        answer = std::string(1, kError) + "the geometry library failed: " + e.GetMessageString();
    } catch (const std::exception& e) {
        answer = std::string(1, kError) + e.what();
    } catch (...) {
        answer = std::string(1, kError) + "the reader failed";
    }
    bool ok = write_all(fd, answer.data(), answer.size());
    ::close(fd);
    ::_exit(ok ? 0 : 3);
}

std::string seconds_text(std::chrono::milliseconds t) {
    std::ostringstream o;
    o << static_cast<double>(t.count()) / 1000.0 << " s";
    return o.str();
}

std::string megabytes_text(std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// ---- checks done in the child -------------------------------------------------------------------------

// Box and volume of a shape can be computed: what the host does first with
// every body it reads. Its volume.
double exercise(const TopoDS_Shape& s) {
    Bnd_Box box;
    BRepBndLib::Add(s, box);
    GProp_GProps props;
    BRepGProp::VolumeProperties(s, props);
    if (!std::isfinite(props.Mass())) throw std::runtime_error("a shape's volume cannot be computed");
    return props.Mass();
}

// A shape's box, as the shape readers hand it back.
util::WorldBox box_of(const TopoDS_Shape& s) {
    Bnd_Box box;
    BRepBndLib::Add(s, box);
    if (box.IsVoid()) return {};
    util::WorldBox b;
    box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    return b;
}

// How far from the origin a box reaches: the largest size of a corner's
// coordinates.
double reach_cm(const util::WorldBox& box) {
    double most = 0.0;
    for (const double c : box) most = std::max(most, std::abs(c));
    return most;
}

std::string file_name(const std::filesystem::path& p) { return p.string(); }

}  // namespace

Limits limits_for(std::uint64_t input_bytes) {
    const std::uint64_t mib = 1024 * 1024;
    std::uint64_t in_mib = input_bytes / mib + 1;
    return Limits{.memory_bytes = 1024 * mib + 64 * mib * in_mib,
                  .time = std::chrono::milliseconds(5000 + 2000 * static_cast<std::int64_t>(in_mib))};
}

namespace {

// The child's standard error: a file of no name in the temporary folder,
// gone with its last descriptor.
class ChildErrors {
public:
    ChildErrors() {
        std::error_code ec;
        const auto dir = std::filesystem::temp_directory_path(ec);
        fd_ = ::open(ec ? "/tmp" : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    ~ChildErrors() {
        if (fd_ >= 0) ::close(fd_);
    }
    ChildErrors(const ChildErrors&) = delete;
    ChildErrors& operator=(const ChildErrors&) = delete;
    int fd() const { return fd_; }
    // " (the reader said: ...)", one line, or "" when it said nothing.
    std::string said() const {
        if (fd_ < 0) return "";
        char buf[1024];
        const ssize_t n = ::pread(fd_, buf, sizeof buf, 0);
        if (n <= 0) return "";
        const std::string line = util::one_line(std::string_view(buf, static_cast<std::size_t>(n)), 200);
        return line.empty() ? "" : " (the reader said: " + line + ")";
    }

private:
    int fd_ = -1;
};

}  // namespace

namespace {

std::optional<std::chrono::milliseconds>& read_time_cap() {
    static std::optional<std::chrono::milliseconds> cap;
    return cap;
}

}  // namespace

void cap_read_time(std::optional<std::chrono::milliseconds> most) { read_time_cap() = most; }

std::string run(const std::string& what, const Limits& given, const std::function<std::string()>& read) {
    Limits limits = given;
    if (const auto& cap = read_time_cap(); cap && *cap < limits.time) limits.time = *cap;
    const ChildErrors child_errors;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw failed(what + ": cannot start the reader: " + std::strerror(errno));
    std::uint64_t in_use = address_space_in_use();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    // A loaded machine can refuse a fork for a moment (EAGAIN): a few tries
    // with a short pause before the read is given up as not started.
    pid_t pid = -1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        pid = ::fork();
        if (pid >= 0 || (errno != EAGAIN && errno != ENOMEM)) break;
        ::usleep(static_cast<useconds_t>(20000) << attempt);
    }
    if (pid < 0) {
        int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw failed(what + ": cannot start the reader: " + std::strerror(e));
    }
    if (pid == 0) {
        ::close(fds[0]);
        child_main(parent, fds[1], child_errors.fd(), limits, in_use, read);
    }
    ::close(fds[1]);
    // Ended and reaped on every way out of here: an answer too large to
    // hold, or any other throw, leaves no reader running.
    struct Reaper {
        pid_t pid;
        int pipe;
        bool reaped = false;
        void close_pipe() {
            if (pipe >= 0) ::close(pipe);
            pipe = -1;
        }
        ~Reaper() {
            close_pipe();
            if (reaped) return;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    } reaper{pid, fds[0]};
    const auto deadline = std::chrono::steady_clock::now() + limits.time;
    std::string answer;
    bool timed_out = false;
    char buf[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) continue;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
    }
    reaper.close_pipe();
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    reaper.reaped = true;
    if (timed_out) throw failed(what + ": the reader took longer than " + seconds_text(limits.time) + " and was stopped");
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        // SIGXCPU, or SIGKILL at the hard limit, is the processor-time limit;
        // a SIGKILL before it came from outside (the system short of memory,
        // an operator) and is no time-out.
        const auto cpu_ms = static_cast<std::int64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
        if (sig == SIGXCPU || (sig == SIGKILL && cpu_ms >= cpu_limit_seconds(limits) * 1000))
            throw failed(what + ": the reader took longer than " + seconds_text(limits.time) + " and was stopped");
        if (sig == SIGKILL) throw failed(what + ": the reader was killed from outside (" + std::string(strsignal(sig)) + ")");
        throw failed(what + ": the reader crashed (" + std::string(strsignal(sig)) + ")" + child_errors.said());
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        throw failed(what + ": the reader ended without an answer");
    switch (answer[0]) {
        case kOk:
            answer.erase(0, 1);  // in place: the answer may be most of a design's shapes
            return answer;
        case kOutOfMemory:
            throw failed(what + ": the reader needed more than " + megabytes_text(limits.memory_bytes) + " of memory and was stopped");
        case kError: throw failed(what + ": " + answer.substr(1));
        default: throw failed(what + ": the reader's answer is not understood");
    }
}

std::string shape_bytes(const TopoDS_Shape& shape) {
    std::ostringstream o(std::ios::binary);
    BinTools::Write(shape, o, false, false, BinTools_FormatVersion_CURRENT);
    if (!o) throw std::runtime_error("a shape cannot be written in binary form");
    return o.str();
}

TopoDS_Shape shape_from_bytes(const std::string& bytes) {
    std::istringstream in(bytes, std::ios::binary);
    TopoDS_Shape s;
    BinTools::Read(s, in);
    return s;
}


namespace {

// The child's answer to a read of B-rep texts: their count, then each
// shape in binary form (when `hand_back`) or its box.
std::string read_brep_texts(std::size_t count, std::uint64_t total_bytes,
                            const std::function<std::string(std::size_t)>& text_of, const std::string& what,
                            bool hand_back, const std::function<std::string(std::size_t)>& name_of) {
    return run(what, limits_for(total_bytes), [&]() {
        std::string out;
        put_u64(out, count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string where = (name_of ? name_of(i) : "body " + std::to_string(i + 1)) + ": ";
            TopoDS_Shape shape;
            {
                std::istringstream in(text_of(i));
                BRep_Builder bb;
                try {
                    BRepTools::Read(shape, in, bb);
                } catch (const Standard_Failure& e) {
                    throw std::runtime_error(where + "its shape cannot be read (" + e.GetMessageString() + ")");
                }
            }
            if (shape.IsNull()) throw std::runtime_error(where + "its shape cannot be read");
            if (!TopExp_Explorer(shape, TopAbs_VERTEX).More()) throw std::runtime_error(where + "its shape is empty");
            // Handed over as read: the checks below mark the shape checked.
            if (hand_back) put_bytes(out, shape_bytes(shape));
            double volume = 0.0, reach = 0.0;
            try {
                volume = exercise(shape);
                const util::WorldBox box = box_of(shape);
                reach = reach_cm(box);
                if (!hand_back)
                    for (const double c : box) put_real(out, c);
                BRepCheck_Analyzer check(shape);
                (void)check.IsValid();
            } catch (const Standard_Failure& e) {
                throw std::runtime_error(where + "its shape is damaged (" + e.GetMessageString() + ")");
            }
            // As a sketch's corners are: a body past 10 km is no cabinet's.
            if (!(reach <= util::MAX_LENGTH_CM))
                throw std::runtime_error(where + "its shape reaches " + util::format("%g", reach) + " cm from the origin, past " +
                                         util::format("%g", util::MAX_LENGTH_CM) + " cm (10 km), the most a design may span");
            // A point, a line or a face is no part to cut, label or order.
            if (!(std::abs(volume) >= MIN_BODY_VOLUME_CM3))
                throw std::runtime_error(where + "its shape holds no volume (" + util::format("%g", std::abs(volume)) +
                                         " cm3): a design's bodies are solids");
        }
        return out;
    });
}

}  // namespace

std::vector<util::WorldBox> check_brep_texts(std::size_t count, std::uint64_t total_bytes,
                                       const std::function<std::string(std::size_t)>& text_of, const std::string& what,
                                       const std::function<std::string(std::size_t)>& name_of) {
    const std::string answer = read_brep_texts(count, total_bytes, text_of, what, false, name_of);
    Bytes b(answer);
    if (b.u64() != count) throw failed(what + ": the reader's answer is not understood");
    std::vector<util::WorldBox> boxes(count);
    for (auto& box : boxes)
        for (double& c : box) c = b.real();
    if (!b.done()) throw failed(what + ": the reader's answer is not understood");
    return boxes;
}

std::vector<TopoDS_Shape> brep_texts(const std::vector<std::string>& texts, const std::string& what) {
    std::uint64_t total = 0;
    for (auto& t : texts) total += t.size();
    const std::size_t count = texts.size();
    const std::string answer = read_brep_texts(count, total, [&](std::size_t i) { return texts[i]; }, what, true, {});
    Bytes b(answer);
    std::vector<TopoDS_Shape> shapes;
    std::uint64_t n = b.u64();
    if (n != count) throw failed(what + ": the reader's answer is not understood");
    for (std::uint64_t i = 0; i < n; ++i) {
        TopoDS_Shape s = shape_from_bytes(b.bytes());
        if (s.IsNull()) throw failed(what + ": the reader's answer is not understood");
        shapes.push_back(s);
    }
    return shapes;
}

Handle(Poly_Triangulation) mesh_file(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool stl = ext == ".stl";
    const std::string what = std::string("reading the ") + (stl ? "STL" : "OBJ") + " file " + file_name(file);
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) throw failed(what + ": " + ec.message());
    // The smallest binary STL is its 80-byte header and a count; an ASCII STL
    // with one facet is longer still.
    if (stl && size < 84) throw failed(what + ": too short to be an STL file (" + std::to_string(size) + " bytes)");
    // The OBJ reader reads past its buffer on a last line without a line
    // end: such a file is read from a copy that has one.
    std::filesystem::path source = file;
    std::filesystem::path private_dir;
    if (!stl) {
        std::string last;
        {
            std::ifstream in(file, std::ios::binary);
            if (!in) throw failed(what + ": cannot open the file");
            if (size > 0) {
                in.seekg(static_cast<std::streamoff>(size - 1));
                char c = 0;
                in.get(c);
                last.assign(1, c);
            }
        }
        if (size == 0) throw failed(what + ": the file is empty");
        {
            std::ifstream in(file, std::ios::binary);
            std::string line;
            for (std::size_t number = 1; std::getline(in, line); ++number) {
                if (line.size() < 2 || line[0] != 'f' || (line[1] != ' ' && line[1] != '\t')) continue;
                std::size_t corners = 0;
                bool in_word = false;
                for (std::size_t i = 1; i < line.size(); ++i) {
                    const bool blank = line[i] == ' ' || line[i] == '\t' || line[i] == '\r';
                    if (!blank && !in_word) ++corners;
                    in_word = !blank;
                }
                if (corners > MAX_OBJ_FACE_VERTICES)
                    throw failed(what + ": line " + std::to_string(number) + ": a face of " + std::to_string(corners) +
                                 " vertices; a face of at most " + std::to_string(MAX_OBJ_FACE_VERTICES) + " is read");
            }
        }
        if (last != "\n") {
            std::string tmpl = (std::filesystem::temp_directory_path() / "morvel-read-XXXXXX").string();
            if (!::mkdtemp(tmpl.data())) throw failed(what + ": cannot make a private folder: " + std::strerror(errno));
            private_dir = tmpl;
            source = private_dir / file.filename();
            std::filesystem::copy_file(file, source, ec);
            std::ofstream out;
            if (!ec) out.open(source, std::ios::binary | std::ios::app);
            if (ec || !(out << '\n') || (out.close(), !out)) {
                std::filesystem::remove_all(private_dir, ec);
                throw failed(what + ": cannot copy the file to add its last line end");
            }
        }
    }
    std::string answer;
    try {
        answer = run(what, limits_for(size), [&]() {
            Handle(Poly_Triangulation) t =
                stl ? RWStl::ReadFile(source.string().c_str()) : RWObj::ReadFile(source.string().c_str());
            if (t.IsNull() || t->NbTriangles() == 0) throw std::runtime_error("the file holds no triangles");
            const int nn = t->NbNodes(), nt = t->NbTriangles();
            std::string out;
            put_u64(out, static_cast<std::uint64_t>(nn));
            put_u64(out, static_cast<std::uint64_t>(nt));
            for (int i = 1; i <= nn; ++i) {
                gp_Pnt p = t->Node(i);
                if (!std::isfinite(p.X()) || !std::isfinite(p.Y()) || !std::isfinite(p.Z()))
                    throw std::runtime_error("a vertex is not a finite point");
                put_real(out, p.X());
                put_real(out, p.Y());
                put_real(out, p.Z());
            }
            for (int i = 1; i <= nt; ++i) {
                int a, b, c;
                t->Triangle(i).Get(a, b, c);
                for (int k : {a, b, c})
                    if (k < 1 || k > nn) throw std::runtime_error("a triangle names a vertex the file does not hold");
                put_u64(out, static_cast<std::uint64_t>(a));
                put_u64(out, static_cast<std::uint64_t>(b));
                put_u64(out, static_cast<std::uint64_t>(c));
            }
            return out;
        });
    } catch (...) {
        if (!private_dir.empty()) std::filesystem::remove_all(private_dir, ec);
        throw;
    }
    if (!private_dir.empty()) std::filesystem::remove_all(private_dir, ec);
    Bytes b(answer);
    auto nn = b.u64(), nt = b.u64();
    if (nn > (1u << 30) || nt > (1u << 30)) throw failed(what + ": the reader's answer is not understood");
    Handle(Poly_Triangulation) t = new Poly_Triangulation(static_cast<int>(nn), static_cast<int>(nt), false);
    for (std::uint64_t i = 1; i <= nn; ++i) {
        double x = b.real(), y = b.real(), z = b.real();
        t->SetNode(static_cast<int>(i), gp_Pnt(x, y, z));
    }
    for (std::uint64_t i = 1; i <= nt; ++i) {
        auto p = b.u64(), q = b.u64(), r = b.u64();
        if (p < 1 || p > nn || q < 1 || q > nn || r < 1 || r > nn) throw failed(what + ": the reader's answer is not understood");
        t->SetTriangle(static_cast<int>(i), Poly_Triangle(static_cast<int>(p), static_cast<int>(q), static_cast<int>(r)));
    }
    return t;
}

std::vector<StepRoot> step_file(const std::filesystem::path& file) {
    const std::string what = "reading the STEP file " + file_name(file);
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) throw failed(what + ": " + ec.message());
    std::string answer = run(what, limits_for(size), [&]() {
        Handle(TDocStd_Document) doc;
        XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
        XCAFDoc_DocumentTool::SetLengthUnit(doc, 0.01);  // centimetres
        STEPCAFControl_Reader r;
        r.SetNameMode(true);
        r.SetColorMode(true);
        if (r.ReadFile(file.string().c_str()) != IFSelect_RetDone) throw std::runtime_error("not a readable STEP file");
        if (!r.Transfer(doc)) throw std::runtime_error("the STEP file holds no shapes");
        Handle(XCAFDoc_ShapeTool) st = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        TDF_LabelSequence free;
        st->GetFreeShapes(free);
        std::string out;
        std::uint64_t count = 0;
        std::string roots;
        for (int i = 1; i <= free.Length(); ++i) {
            TopoDS_Shape s = st->GetShape(free.Value(i));
            if (s.IsNull()) continue;
            exercise(s);
            std::string name;
            Handle(TDataStd_Name) n;
            if (free.Value(i).FindAttribute(TDataStd_Name::GetID(), n)) name = TCollection_AsciiString(n->Get()).ToCString();
            put_bytes(roots, name);
            roots.push_back(st->IsAssembly(free.Value(i)) ? '1' : '0');
            put_bytes(roots, shape_bytes(s));
            ++count;
        }
        if (count == 0) throw std::runtime_error("the STEP file holds no shapes");
        put_u64(out, count);
        return out + roots;
    });
    Bytes b(answer);
    std::vector<StepRoot> roots;
    std::uint64_t n = b.u64();
    for (std::uint64_t i = 0; i < n; ++i) {
        StepRoot r;
        r.name = b.bytes();
        r.assembly = b.byte() == '1';
        r.shape = shape_from_bytes(b.bytes());
        if (r.shape.IsNull()) throw failed(what + ": the reader's answer is not understood");
        roots.push_back(r);
    }
    return roots;
}

}  // namespace host::fusion::reader
