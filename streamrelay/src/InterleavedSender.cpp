#include "InterleavedSender.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "MediaSubsession.h"
#include "RelayLog.h"
#include "RtpFrameAssembler.h"

namespace streamrelay {

namespace {

using Blob = std::shared_ptr<const std::vector<uint8_t>>;

const char *const kTapKey = "sr-tap";         // media: its MediaTap
const char *const kWriterKey = "sr-writer";   // client: its ClientWriter
const char *const kTakenKey = "sr-taken";     // stream transport: served by a tap

const int kStreams = 2;                        // pay0 video, pay1 audio
// A reader whose oldest queued unit waits this long, or whose queue grows
// past this, loses what it has not begun and waits for a key frame.
const int64_t kStallMicros = 1000 * 1000;
const size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// What an RTSP reply may wait behind the unit being written, and for its own write.
const int kReplyWaitMs = 2000;
const size_t kMaxIov = 64;
const int kSendBufferBytes = 512 * 1024;   // the kernel doubles it

int64_t MonotonicMicros()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Everything written to one client's connection once it plays over TCP:
// interleaved units from the taps, RTCP, and the library's replies, in order.
class ClientWriter {
public:
    explicit ClientWriter(int fd) : m_fd(fd) {}
    ~ClientWriter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }

    // Called on the client's thread after a PLAY (on) and on a PAUSE (off).
    void SetPlaying(bool on)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_playing = on;
        NeedKeyLocked();
    }

    // Called on a tap's streaming thread with each unit of the stream.
    void Send(int stream, bool key, const Blob &unit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_dead || !m_playing || stream < 0 || stream >= kStreams)
            return;
        if (m_needKey[stream] && !key)
            return;
        if (!m_queue.empty() && !FlushLocked())
            return;
        int64_t now = MonotonicMicros();
        if (!m_queue.empty() &&
            (now - m_queue.front().queuedUs > kStallMicros || m_queuedBytes + unit->size() > kMaxQueuedBytes)) {
            DropLocked();
            NeedKeyLocked();
            if (!key)
                return;
        }
        m_needKey[stream] = false;
        m_queue.push_back(Item{unit, 0, now});
        m_queuedBytes += unit->size();
        FlushLocked();
    }

    // RTCP of a stream: sent when nothing waits, else dropped (the next report follows).
    void SendControl(GstBuffer *buffer, uint8_t channel)
    {
        gsize size = gst_buffer_get_size(buffer);
        if (size == 0 || size > 0xffff)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_dead || !m_playing)
            return;
        if (!m_queue.empty() && (!FlushLocked() || !m_queue.empty()))
            return;
        auto bytes = std::make_shared<std::vector<uint8_t>>(4 + size);
        (*bytes)[0] = '$';
        (*bytes)[1] = channel;
        (*bytes)[2] = uint8_t(size >> 8);
        (*bytes)[3] = uint8_t(size);
        gst_buffer_extract(buffer, 0, bytes->data() + 4, size);
        m_queue.push_back(Item{bytes, 0, MonotonicMicros()});
        m_queuedBytes += bytes->size();
        FlushLocked();
    }

    // Called on the client's thread with each message the library sends:
    // it follows the unit being written, units not begun give way to it.
    bool SendMessage(GstRTSPConnection *conn, GstRTSPMessage *message)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd < 0)
            return false;
        if (!m_queue.empty()) {
            if (DropLocked())
                NeedKeyLocked();
            int64_t until = MonotonicMicros() + int64_t(kReplyWaitMs) * 1000;
            while (!m_dead && !m_queue.empty() && FlushLocked() && !m_queue.empty()) {
                int left = int((until - MonotonicMicros()) / 1000);
                struct pollfd p = {m_fd, POLLOUT, 0};
                if (left <= 0 || poll(&p, 1, left) <= 0)
                    break;
            }
            if (!m_queue.empty()) {
                RelayLog("rtsp reader: connection full for %d ms, cut off\n", kReplyWaitMs);
                m_dead = true;
                m_queue.clear();
                shutdown(m_fd, SHUT_RDWR);
                return false;
            }
        }
        // A connection the server closed meanwhile has no socket left.
        if (m_dead || gst_rtsp_connection_get_write_socket(conn) == nullptr)
            return false;
        return gst_rtsp_connection_send_usec(conn, message, gint64(kReplyWaitMs) * 1000) == GST_RTSP_OK;
    }

    // The library asked to close after its message: the client's watch sees
    // the end and closes the client.
    void Shutdown()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_fd >= 0)
            shutdown(m_fd, SHUT_RDWR);
    }

    // Called on the client's thread when its connection closed.
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dead = true;
        m_queue.clear();
        m_queuedBytes = 0;
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    struct Item {
        Blob bytes;
        size_t offset;
        int64_t queuedUs;
    };

    // Writes what the socket takes now; false once the connection broke.
    bool FlushLocked()
    {
        while (!m_queue.empty()) {
            struct iovec iov[kMaxIov];
            size_t n = 0;
            for (auto it = m_queue.begin(); it != m_queue.end() && n < kMaxIov; ++it, ++n) {
                iov[n].iov_base = const_cast<uint8_t *>(it->bytes->data()) + it->offset;
                iov[n].iov_len = it->bytes->size() - it->offset;
            }
            struct msghdr msg;
            memset(&msg, 0, sizeof(msg));
            msg.msg_iov = iov;
            msg.msg_iovlen = n;
            ssize_t sent = sendmsg(m_fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return true;
                m_dead = true;
                m_queue.clear();
                m_queuedBytes = 0;
                return false;
            }
            size_t left = size_t(sent);
            while (left > 0 && !m_queue.empty()) {
                Item &head = m_queue.front();
                size_t rest = head.bytes->size() - head.offset;
                if (left < rest) {
                    head.offset += left;
                    return true;
                }
                left -= rest;
                m_queuedBytes -= head.bytes->size();
                m_queue.pop_front();
            }
            if (n == kMaxIov)
                continue;
            return true;
        }
        return true;
    }

    // Drops the units not yet begun (a unit cut in the middle would break the
    // stream); true when there were any.
    bool DropLocked()
    {
        bool dropped = false;
        while (m_queue.size() > 1 || (!m_queue.empty() && m_queue.front().offset == 0)) {
            m_queuedBytes -= m_queue.back().bytes->size();
            m_queue.pop_back();
            dropped = true;
        }
        return dropped;
    }

    // After a loss the reader starts again at a key frame.
    void NeedKeyLocked()
    {
        for (bool &need : m_needKey)
            need = true;
    }

    std::mutex m_mutex;   // guards everything below
    int m_fd;             // our own descriptor of the connection's socket
    bool m_playing = false;
    bool m_dead = false;
    bool m_needKey[kStreams] = {true, true};
    std::deque<Item> m_queue;
    size_t m_queuedBytes = 0;
};

struct Reader {
    std::shared_ptr<ClientWriter> writer;
    uint8_t channel;
};

// One stream of a media: the payloader's packets in, units out to its readers.
class StreamTap {
public:
    StreamTap(RtpPayloadKind kind, int index) : m_assembler(kind), m_index(index) {}

    int Index() const { return m_index; }

    // Called on the media's streaming thread with each packet of the payloader.
    void Add(GstBuffer *buffer)
    {
        gsize size = gst_buffer_get_size(buffer);
        m_scratch.resize(size);
        gst_buffer_extract(buffer, 0, m_scratch.data(), size);
        for (auto &unit : m_assembler.Add(m_scratch.data(), size))
            Fan(*unit);
    }

    void AddReader(const std::shared_ptr<Reader> &reader)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_readers.push_back(reader);
    }

    void RemoveReader(const Reader *reader)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_readers.begin(); it != m_readers.end(); ++it)
            if (it->get() == reader) {
                m_readers.erase(it);
                return;
            }
    }

private:
    void Fan(const RtpUnit &unit)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_readers.empty())
            return;
        // One copy of the unit per channel number the readers chose (nearly always one).
        std::vector<std::pair<uint8_t, Blob>> byChannel;
        for (auto &reader : m_readers) {
            Blob blob;
            for (auto &c : byChannel)
                if (c.first == reader->channel)
                    blob = c.second;
            if (!blob) {
                blob = unit.ForChannel(reader->channel);
                byChannel.emplace_back(reader->channel, blob);
            }
            reader->writer->Send(m_index, unit.key, blob);
        }
    }

    RtpFrameAssembler m_assembler;   // streaming thread only
    std::vector<uint8_t> m_scratch;  // streaming thread only
    int m_index;
    std::mutex m_mutex;              // guards m_readers
    std::vector<std::shared_ptr<Reader>> m_readers;
};

struct MediaTap {
    std::shared_ptr<StreamTap> streams[kStreams];
};

// A stream transport served by a tap; lives as long as the transport's callbacks.
struct Registration {
    std::shared_ptr<StreamTap> tap;
    std::shared_ptr<Reader> reader;
    GstRTSPStreamTransport *transport;
};

void DeleteRegistration(gpointer data)
{
    auto *reg = static_cast<Registration *>(data);
    reg->tap->RemoveReader(reg->reader.get());
    delete reg;
}

template <typename T>
void DeleteShared(gpointer data)
{
    delete static_cast<std::shared_ptr<T> *>(data);
}

// The library's per-reader send path: the tap has sent the packets already.
// Reporting them sent keeps the library's TCP path from waiting for them.
gboolean TakenRtp(GstBuffer *, guint8, gpointer data)
{
    gst_rtsp_stream_transport_message_sent(static_cast<Registration *>(data)->transport);
    return TRUE;
}

gboolean TakenRtpList(GstBufferList *, guint8, gpointer data)
{
    gst_rtsp_stream_transport_message_sent(static_cast<Registration *>(data)->transport);
    return TRUE;
}

gboolean TakenRtcp(GstBuffer *buffer, guint8 channel, gpointer data)
{
    auto *reg = static_cast<Registration *>(data);
    reg->reader->writer->SendControl(buffer, channel);
    gst_rtsp_stream_transport_message_sent(reg->transport);
    return TRUE;
}

gboolean TakenRtcpList(GstBufferList *list, guint8 channel, gpointer data)
{
    auto *reg = static_cast<Registration *>(data);
    for (guint i = 0; i < gst_buffer_list_length(list); ++i)
        reg->reader->writer->SendControl(gst_buffer_list_get(list, i), channel);
    gst_rtsp_stream_transport_message_sent(reg->transport);
    return TRUE;
}

GstPadProbeReturn OnPayloaded(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    StreamTap &tap = **static_cast<std::shared_ptr<StreamTap> *>(data);
    if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        tap.Add(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if ((info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) != 0) {
        GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            tap.Add(gst_buffer_list_get(list, i));
    }
    return GST_PAD_PROBE_OK;
}

gboolean WriterSendMessages(GstRTSPClient *client, GstRTSPMessage *messages, guint count, gboolean closeAfter,
                            gpointer)
{
    auto *writer = static_cast<std::shared_ptr<ClientWriter> *>(g_object_get_data(G_OBJECT(client), kWriterKey));
    GstRTSPConnection *conn = gst_rtsp_client_get_connection(client);
    bool ok = writer != nullptr && conn != nullptr;
    for (guint i = 0; ok && i < count; ++i)
        ok = (*writer)->SendMessage(conn, &messages[i]);
    if (closeAfter && writer != nullptr)
        (*writer)->Shutdown();
    return ok;
}

void OnClientClosed(GstRTSPClient *client, gpointer)
{
    auto *writer = static_cast<std::shared_ptr<ClientWriter> *>(g_object_get_data(G_OBJECT(client), kWriterKey));
    if (writer != nullptr)
        (*writer)->Close();
}

// The client's writer, made on its first PLAY over TCP: from then on every
// byte to the client goes through it.
std::shared_ptr<ClientWriter> WriterOf(GstRTSPClient *client)
{
    auto *existing = static_cast<std::shared_ptr<ClientWriter> *>(g_object_get_data(G_OBJECT(client), kWriterKey));
    if (existing != nullptr)
        return *existing;
    GstRTSPConnection *conn = gst_rtsp_client_get_connection(client);
    GSocket *socket = conn ? gst_rtsp_connection_get_write_socket(conn) : nullptr;
    // A descriptor of our own: the library's may be closed and its number
    // reused while a streaming thread still writes.
    int fd = socket ? fcntl(g_socket_get_fd(socket), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return nullptr;
    // Bounds what a stalled reader keeps in the kernel (about a second of a
    // 4 Mbit/s stream, far more than a reader on a slow link needs in flight),
    // so it reaches its key-frame restart soon rather than after megabytes.
    int sendBuffer = kSendBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
    auto writer = std::make_shared<ClientWriter>(fd);
    g_object_set_data_full(G_OBJECT(client), kWriterKey, new std::shared_ptr<ClientWriter>(writer),
                           DeleteShared<ClientWriter>);
    // The library takes one of its two send hooks; the list form serves both.
    gst_rtsp_client_set_send_func(client, nullptr, nullptr, nullptr);
    gst_rtsp_client_set_send_messages_func(client, WriterSendMessages, nullptr, nullptr);
    return writer;
}

// Before the library answers a PLAY: its TCP transports of a tapped media
// get their packets from the taps.
GstRTSPStatusCode OnPrePlay(GstRTSPClient *client, GstRTSPContext *ctx, gpointer)
{
    if (ctx->sessmedia == nullptr || ctx->media == nullptr)
        return GST_RTSP_STS_OK;
    auto *tap = static_cast<std::shared_ptr<MediaTap> *>(g_object_get_data(G_OBJECT(ctx->media), kTapKey));
    if (tap == nullptr)
        return GST_RTSP_STS_OK;
    guint streams = gst_rtsp_media_n_streams(ctx->media);
    for (guint i = 0; i < streams; ++i) {
        GstRTSPStreamTransport *transport = gst_rtsp_session_media_get_transport(ctx->sessmedia, i);
        if (transport == nullptr || g_object_get_data(G_OBJECT(transport), kTakenKey) != nullptr)
            continue;
        const GstRTSPTransport *t = gst_rtsp_stream_transport_get_transport(transport);
        if (t == nullptr || t->lower_transport != GST_RTSP_LOWER_TRANS_TCP)
            continue;
        guint index = gst_rtsp_stream_get_index(gst_rtsp_stream_transport_get_stream(transport));
        std::shared_ptr<StreamTap> stream;
        for (auto &s : (*tap)->streams)
            if (s && guint(s->Index()) == index)
                stream = s;
        if (!stream)
            continue;
        std::shared_ptr<ClientWriter> writer = WriterOf(client);
        if (!writer)
            return GST_RTSP_STS_OK;
        auto *reg = new Registration{stream, std::make_shared<Reader>(Reader{writer, uint8_t(t->interleaved.min)}),
                                     transport};
        stream->AddReader(reg->reader);
        g_object_set_data(G_OBJECT(transport), kTakenKey, reg);
        gst_rtsp_stream_transport_set_list_callbacks(transport, TakenRtpList, TakenRtcpList, reg, nullptr);
        gst_rtsp_stream_transport_set_callbacks(transport, TakenRtp, TakenRtcp, reg, DeleteRegistration);
    }
    return GST_RTSP_STS_OK;
}

// After the PLAY answer is out: data may follow it.
void OnPlay(GstRTSPClient *client, GstRTSPContext *, gpointer)
{
    auto *writer = static_cast<std::shared_ptr<ClientWriter> *>(g_object_get_data(G_OBJECT(client), kWriterKey));
    if (writer != nullptr)
        (*writer)->SetPlaying(true);
}

void OnPause(GstRTSPClient *client, GstRTSPContext *, gpointer)
{
    auto *writer = static_cast<std::shared_ptr<ClientWriter> *>(g_object_get_data(G_OBJECT(client), kWriterKey));
    if (writer != nullptr)
        (*writer)->SetPlaying(false);
}

RtpPayloadKind KindOfSource(int sourceKind)
{
    switch (sourceKind) {
    case mediasubsession::SOURCE_KIND_H264:
        return RtpPayloadKind::H264;
    case mediasubsession::SOURCE_KIND_H265:
        return RtpPayloadKind::H265;
    case mediasubsession::SOURCE_KIND_JPEG:
        return RtpPayloadKind::Jpeg;
    default:
        return RtpPayloadKind::Mpeg4;
    }
}

} // namespace

void InterleavedTapMedia(GstRTSPMedia *media, int sourceKind)
{
    auto tap = std::make_shared<MediaTap>();
    guint streams = gst_rtsp_media_n_streams(media);
    for (guint i = 0; i < streams; ++i) {
        GstRTSPStream *stream = gst_rtsp_media_get_stream(media, i);
        GstPad *pad = stream ? gst_rtsp_stream_get_srcpad(stream) : nullptr;
        if (pad == nullptr)
            continue;
        // The stream's pad is the bin's ghost of the payloader's.
        while (GST_IS_GHOST_PAD(pad)) {
            GstPad *target = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
            gst_object_unref(pad);
            pad = target;
            if (pad == nullptr)
                break;
        }
        if (pad == nullptr)
            continue;
        GstElement *pay = gst_pad_get_parent_element(pad);
        gchar *name = pay ? gst_element_get_name(pay) : nullptr;
        int slot = -1;
        if (name != nullptr && strcmp(name, "pay0") == 0)
            slot = 0;
        else if (name != nullptr && strcmp(name, "pay1") == 0)
            slot = 1;
        if (slot >= 0 && !tap->streams[slot]) {
            auto s = std::make_shared<StreamTap>(slot == 0 ? KindOfSource(sourceKind) : RtpPayloadKind::Audio,
                                                 int(gst_rtsp_stream_get_index(stream)));
            tap->streams[slot] = s;
            gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              OnPayloaded, new std::shared_ptr<StreamTap>(s), DeleteShared<StreamTap>);
        }
        g_free(name);
        if (pay)
            gst_object_unref(pay);
        gst_object_unref(pad);
    }
    g_object_set_data_full(G_OBJECT(media), kTapKey, new std::shared_ptr<MediaTap>(tap), DeleteShared<MediaTap>);
}

void InterleavedWatchClient(GstRTSPClient *client)
{
    g_signal_connect(client, "pre-play-request", G_CALLBACK(OnPrePlay), nullptr);
    g_signal_connect(client, "play-request", G_CALLBACK(OnPlay), nullptr);
    g_signal_connect(client, "pause-request", G_CALLBACK(OnPause), nullptr);
    g_signal_connect(client, "closed", G_CALLBACK(OnClientClosed), nullptr);
}

} // namespace streamrelay
