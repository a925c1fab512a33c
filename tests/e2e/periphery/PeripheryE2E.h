// Pieces of the periphery end-to-end tests: a real deskhub (DeskhubProcess),
// files in its recording layout, and the peers it talks to.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "DeskhubProcess.h"

namespace e2e {

// Makes each parent in turn, as mkdir -p does: "/a/b" makes "/a", then "/a/b". Starting at 1 skips
// the empty name before a leading slash. The results of mkdir are ignored, so folders that already
// exist do no harm.
inline void MakeFolders(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0755);
}

// A file of n pseudo-random bytes (seeded), its folders made.
inline std::string WriteBytes(const std::string &path, size_t n, unsigned seed)
{
    // The path must contain a '/', since the folder is what stands before the last one.
    MakeFolders(path.substr(0, path.rfind('/')));
    std::string data(n, '\0');
    for (size_t i = 0; i < n; i++) {
        // A linear congruential step; unsigned overflow wraps by definition, so a seed gives the
        // same bytes on every run. The byte is taken from bits 16 to 23 because the low bits of
        // such a generator repeat quickly. Seed 1 becomes 1103527590, whose byte is 198.
        seed = seed * 1103515245u + 12345u;
        data[i] = (char)(seed >> 16);
    }
    testsupport::WriteFile(path, data);
    return data;
}

inline bool Exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// User and system CPU seconds of a process so far.
inline double CpuSeconds(pid_t pid)
{
    std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The second field is the program name in parentheses and may itself hold spaces or ')', so
    // fields are counted only from the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::vector<std::string> f;
    // Skips the ')' and the blank after it, which makes f[0] field 3.
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t end = stat.find(' ', at);
        if (end == std::string::npos)
            end = stat.size();
        f.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    // state is field 3; utime and stime are fields 14 and 15.
    if (f.size() < 13)
        return -1;
    // Field n is f[n - 3], hence 11 and 12. The values are clock ticks: 150 + 50 ticks at 100 per
    // second are 2 seconds. A caller must tell the -1 of an unreadable stat from a real time.
    return (atof(f[11].c_str()) + atof(f[12].c_str())) / (double)sysconf(_SC_CLK_TCK);
}

// A process that exists and is not a zombie.
inline bool Alive(pid_t pid)
{
    // The state letter follows the last ')' and a blank. Z marks a process that has exited but has
    // not been waited for; its pid still exists, so a test with kill(pid, 0) would take it for
    // running.
    std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Sorted by name, because readdir promises no order. Names starting with a dot are left out, and a
// folder that cannot be opened gives the same empty list as an empty one.
inline std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> out;
    DIR *d = opendir(folder.c_str());
    if (!d)
        return out;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// A CA and a certificate for 127.0.0.1 signed by it, made with openssl.
struct TestCertificates {
    testsupport::TempDir dir{"certs"};
    std::string ca, cert, key;
    // Stays false if any openssl step fails, so check it before using the paths.
    bool ok = false;
    TestCertificates()
    {
        ca = dir / "ca.pem";
        cert = dir / "server.pem";
        key = dir / "server.key";
        std::string ext = dir / "ext.cnf";
        // The address is put in subjectAltName, where TLS clients look for it. It goes through a
        // file because openssl x509 takes the extensions from -extfile when it signs.
        testsupport::WriteFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        auto run = [](const std::vector<std::string> &a) { return testsupport::RunCommand(a) == 0; };
        // Each step needs the files of the one before: the CA, then the server's key and request,
        // then the signature. The && stops at the first failure. -nodes leaves the keys without a
        // passphrase, so nothing prompts.
        ok = run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", dir / "ca.key", "-out", ca, "-days", "2", "-subj", "/CN=deskhub test CA"}) &&
             run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  key, "-out", dir / "server.csr", "-subj", "/CN=127.0.0.1"}) &&
             run({"openssl", "x509", "-req", "-in", dir / "server.csr", "-CA", ca, "-CAkey", dir / "ca.key",
                  "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext});
    }
};

// The SMTP peer (tests/peers/smtp/smtp_peer.py) on a free port.
class SmtpPeer {
public:
    enum Kind { Plain, StartTls, Smtps };
    // certs is read only for StartTls and Smtps and may be null for Plain. The peer gets user and
    // password on its command line, so change them before this call.
    bool Start(Kind kind, const TestCertificates *certs, const std::vector<std::string> &extra = {})
    {
        port_ = testsupport::FreePort();
        std::vector<std::string> argv = {"/usr/bin/python3", SMTP_PEER, "--port", std::to_string(port_), "--out",
                                         out_.path(), "--user", user, "--password", password};
        if (kind == StartTls)
            argv.insert(argv.end(), {"--starttls", certs->cert, certs->key});
        if (kind == Smtps)
            argv.insert(argv.end(), {"--smtps", certs->cert, certs->key});
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!proc_.Start(argv, {}, out_ / "peer.log", out_ / "peer.log"))
            return false;
        // Returns true only once the peer has made its "ready" file, so a test does not connect
        // too early.
        return testsupport::WaitFor([&] { return Exists(out_ / "ready"); }, std::chrono::seconds(20));
    }
    // The process is stopped before the members go, so its output folder still exists while it
    // shuts down.
    ~SmtpPeer() { proc_.Stop(SIGTERM, std::chrono::seconds(5)); }
    int port() const { return port_; }
    // The folders of the received messages, in arrival order.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const std::string &e : Entries(out_.path()))
            if (e.compare(0, 4, "msg-") == 0)
                out.push_back(e);
        // Entries sorts as text, which puts msg-10 before msg-2; comparing the number after "msg-"
        // restores the arrival order.
        std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) {
            return atoi(a.c_str() + 4) < atoi(b.c_str() + 4);
        });
        // Paths are completed only after the sort, which expects the number at offset 4.
        for (std::string &m : out)
            m = out_ / m;
        return out;
    }
    std::string Events() const { return testsupport::ReadFile(out_ / "events.log"); }
    int CountEvents(const std::string &prefix) const
    {
        std::string events = Events();
        int n = 0;
        // Counts lines that begin with prefix: a hit in the middle of a line is found but adds 0.
        for (size_t at = events.find(prefix); at != std::string::npos; at = events.find(prefix, at + 1))
            n += at == 0 || events[at - 1] == '\n';
        return n;
    }
    std::string Log() const { return testsupport::ReadFile(out_ / "peer.log"); }

    std::string user = "alarm@example.org";
    std::string password = "mail-pass-1";

private:
    testsupport::TempDir out_{"smtp"};
    testsupport::ChildProcess proc_;
    int port_ = 0;
};

// smbd with a private configuration on a free loopback port, one share
// "video" (folder share()/video) for the user root with password(). Root only.
class SmbPeer {
public:
    // The order matters: the folders exist before the configuration names them, and the user is in
    // the password database before smbd starts.
    bool Start()
    {
        port_ = testsupport::FreePort();
        std::string d = dir_.path();
        for (const char *sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "share/video"})
            MakeFolders(dir_ / sub);
        // All state lives under the temporary folder, so a Samba installed on the machine is left
        // alone. Only the loopback interface is bound, and "map to guest = never" makes a wrong
        // password fail instead of turning into a guest login.
        std::string conf = "[global]\n"
                           "  netbios name = DHTEST\n  workgroup = WORKGROUP\n"
                           "  smb ports = " + std::to_string(port_) + "\n"
                           "  interfaces = lo\n  bind interfaces only = yes\n"
                           "  private dir = " + d + "/private\n  binddns dir = " + d + "/private\n"
                           "  lock directory = " + d + "/lock\n  state directory = " + d + "/state\n"
                           "  cache directory = " + d + "/cache\n  pid directory = " + d + "/pid\n"
                           "  ncalrpc dir = " + d + "/ncalrpc\n  log file = " + d + "/log.%m\n"
                           "  passdb backend = tdbsam:" + d + "/private/passdb.tdb\n"
                           "  server role = standalone server\n  map to guest = never\n"
                           "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n"
                           "  disable spoolss = yes\n"
                           "[video]\n  path = " + d + "/share/video\n  read only = no\n  valid users = root\n";
        conf_ = dir_ / "smb.conf";
        testsupport::WriteFile(conf_, conf);
        std::string in = dir_ / "pw.txt";
        // pdbedit -t reads the new password and its repetition from standard input, hence two
        // equal lines.
        testsupport::WriteFile(in, password + "\n" + password + "\n");
        // A shell is needed for the redirection; the paths are passed as $0 and $1 so that it does
        // not parse them as script.
        if (testsupport::RunCommand({"/bin/sh", "-c", "pdbedit -s \"$0\" -a -u root -t < \"$1\"", conf_, in}) != 0)
            return false;
        // -F keeps smbd in the foreground, so it remains the child that the destructor stops.
        if (!proc_.Start({"/usr/sbin/smbd", "-s", conf_, "-F", "--no-process-group", "--debug-stdout", "-d", "1"},
                         {}, dir_ / "smbd.log", dir_ / "smbd.log"))
            return false;
        return testsupport::WaitFor(
            [&] {
                // bash opens /dev/tcp/host/port as a connection, so the command exits with 0 as
                // soon as smbd accepts one.
                return testsupport::RunCommand({"/bin/bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/$0", std::to_string(port_)}) ==
                       0;
            },
            std::chrono::seconds(20));
    }
    ~SmbPeer() { proc_.Stop(SIGTERM, std::chrono::seconds(10)); }
    int port() const { return port_; }
    // The folder that holds the share "video".
    std::string share() const { return dir_ / "share"; }
    std::string Log() const { return testsupport::ReadFile(dir_ / "smbd.log"); }
    std::string password = "share-pw-1";

private:
    // Declared before proc_ and therefore destroyed after it.
    testsupport::TempDir dir_{"smbd"};
    std::string conf_;
    testsupport::ChildProcess proc_;
    int port_ = 0;
};

} // namespace e2e
