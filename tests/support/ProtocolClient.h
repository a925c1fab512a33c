// A client of the server's UDP protocol for tests: a socket of its own on a
// free port, sends datagrams, waits for answers of given codes, logs in, and
// can keep itself alive as a real client does.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CUdpSocket.h"
#include "ClientProtocol.h"
#include "TestSupport.h"

namespace testsupport {

// Request 82 with its fields.
inline Datagram NasRequest(int operation, int nasId, const std::string &unit, const std::string &path = "",
                           const std::string &user = "", const std::string &password = "", bool deleteFiles = false)
{
    NasMapPayload r = {};
    r.nOperation = operation;
    r.nNasID = nasId;
    snprintf(r.szUnit, sizeof r.szUnit, "%s", unit.c_str());
    snprintf(r.szMapPath, sizeof r.szMapPath, "%s", path.c_str());
    snprintf(r.szMapUserName, sizeof r.szMapUserName, "%s", user.c_str());
    snprintf(r.szMapPassword, sizeof r.szMapPassword, "%s", password.c_str());
    r.bFlag = deleteFiles ? 1 : 0;
    return EncodeNasMap(r);
}

// The answers to request 82.
inline std::vector<int> NasAnswerCodes()
{
    return {SRV_ADD_NAS_DONE, SRV_MODIFY_NAS_DONE, SRV_DELETE_NAS_DONE, SRV_MAPPED_NAS_DONE, SRV_UNMAPPED_NAS_DONE};
}

class ProtocolClient {
public:
    ProtocolClient()
    {
        for (int i = 0; i < 20 && !bound_; i++) {
            port_ = FreePort();
            bound_ = sock_.Bind(port_) == 0;
        }
    }
    ~ProtocolClient() { StopKeepAlive(); }
    ProtocolClient(const ProtocolClient &) = delete;
    ProtocolClient &operator=(const ProtocolClient &) = delete;

    int port() const { return port_; }
    void Send(const std::string &host, int serverPort, const Datagram &d)
    {
        sock_.SendTo(host.c_str(), serverPort, d.data(), (int)d.size());
    }
    void SendBytes(const std::string &host, int serverPort, const void *p, int n)
    {
        sock_.SendTo(host.c_str(), serverPort, p, n);
    }
    // The next datagram whose code is one of codes, within ms; empty when none.
    // from (when given) gets the address it came from.
    Datagram Expect(const std::vector<int> &codes, int ms = 3000, std::string *from = nullptr)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            uint8_t buf[65536];
            char source[32] = {0};
            int n = sock_.RecvFrom(buf, sizeof buf, source, nullptr);
            if (n <= 0)
                continue;
            int code = DatagramCode(buf, n);
            for (int c : codes)
                if (c == code) {
                    if (from)
                        *from = source;
                    return Datagram(buf, buf + n);
                }
        }
        return Datagram();
    }
    // Sends the request and waits for a {code, int} answer of one of codes:
    // {code, the int}, {0, 0} when none came within ms.
    std::pair<int, int> AskResult(const std::string &host, int serverPort, const Datagram &request,
                                  const std::vector<int> &codes, int ms)
    {
        Send(host, serverPort, request);
        Datagram a = Expect(codes, ms);
        if (a.size() < 8)
            return {0, 0};
        return {DatagramCode(a.data(), (int)a.size()), GetInt(a.data(), (int)a.size(), 4)};
    }
    // The code of that datagram, 0 when none came.
    int ExpectCode(const std::vector<int> &codes, int ms = 3000)
    {
        Datagram d = Expect(codes, ms);
        return d.empty() ? 0 : DatagramCode(d.data(), (int)d.size());
    }
    // Everything received within ms; times (when given) gets each arrival,
    // in seconds from the call.
    std::vector<Datagram> Collect(int ms, std::vector<double> *times = nullptr)
    {
        std::vector<Datagram> out;
        auto start = std::chrono::steady_clock::now();
        auto end = start + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            uint8_t buf[65536];
            int n = sock_.RecvFrom(buf, sizeof buf, nullptr, nullptr);
            if (n <= 0)
                continue;
            out.emplace_back(buf, buf + n);
            if (times)
                times->push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return out;
    }
    // SRV_LOGIN_SUCCESS, SRV_LOGIN_FAIL, or 0 when no answer came.
    int Login(const std::string &host, int serverPort, const std::string &user, const std::string &password)
    {
        Send(host, serverPort, EncodeLogin(user.c_str(), password.c_str()));
        return ExpectCode({SRV_LOGIN_SUCCESS, SRV_LOGIN_FAIL});
    }
    // Sends CLT_LIVENESS every 3 s from a thread of its own, so long waits in
    // a test do not outlast the server's silence limit.
    void KeepAlive(const std::string &host, int serverPort)
    {
        StopKeepAlive();
        alive_ = true;
        keeper_ = std::thread([this, host, serverPort] {
            while (alive_) {
                Send(host, serverPort, EncodeCodeOnly(CLT_LIVENESS));
                for (int i = 0; i < 60 && alive_; i++)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    void StopKeepAlive()
    {
        alive_ = false;
        if (keeper_.joinable())
            keeper_.join();
    }

private:
    CUdpSocket sock_;
    int port_ = 0;
    bool bound_ = false;
    std::atomic<bool> alive_{false};
    std::thread keeper_;
};

} // namespace testsupport
