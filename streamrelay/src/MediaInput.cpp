#include "MediaInput.h"

#include "FrameSource.h"
#include "InterleavedSender.h"
#include "MediaSubsession.h"
#include "RelayLog.h"
#include "RtspAuth.h"

namespace streamrelay {

namespace {

struct FactoryLink {
    std::shared_ptr<FrameSourceHub> hub;
    int inputId;
    std::string name;
    int sourceKind;
    bool live;   // a relayed camera; a player's stream has one client and keeps the library's path
};

void DeleteLink(gpointer data, GClosure *) { delete static_cast<FactoryLink *>(data); }
void DeleteHubRef(gpointer data, GClosure *) { delete static_cast<std::shared_ptr<FrameSourceHub> *>(data); }

// Called on a client's thread when the media is unprepared (its last client left).
void OnMediaUnprepared(GstRTSPMedia *media, gpointer data)
{
    (*static_cast<std::shared_ptr<FrameSourceHub> *>(data))->DetachMedia(media);
}

void OnMediaGone(gpointer data, GObject *media)
{
    auto *hub = static_cast<std::shared_ptr<FrameSourceHub> *>(data);
    (*hub)->DetachMedia(reinterpret_cast<GstRTSPMedia *>(media));
    delete hub;
}

// Called on a client's thread when the factory has built a media for the
// first client of the stream (later clients share it).
void OnMediaConstructed(GstRTSPMediaFactory *, GstRTSPMedia *media, gpointer data)
{
    auto *link = static_cast<FactoryLink *>(data);
    g_object_set_data_full(G_OBJECT(media), RTSP_DATA_NAME, g_strdup(link->name.c_str()), g_free);
    g_signal_connect_data(media, "unprepared", G_CALLBACK(OnMediaUnprepared),
                          new std::shared_ptr<FrameSourceHub>(link->hub), DeleteHubRef, GConnectFlags(0));
    g_object_weak_ref(G_OBJECT(media), OnMediaGone, new std::shared_ptr<FrameSourceHub>(link->hub));
    if (link->live)
        InterleavedTapMedia(media, link->sourceKind);
    link->hub->AttachMedia(link->inputId, media);
}

} // namespace

APPROInput *APPROInput::createNew(const std::shared_ptr<FrameSourceHub> &hub, CTransmitSession *session,
                                  const char *name)
{
    int kind = mediasubsession::SourceKindForVideoCodec(session->m_nVideoCodec);
    if (kind < 0)
        return nullptr;
    bool hasAudio = session->m_nAudioCodec > 0;
    int audioKind = mediasubsession::AudioKindForAudioCodec(session->m_nAudioCodec);
    std::string line = mediasubsession::BuildLaunchLine(kind, hasAudio, audioKind, session->m_nAudioSampleRate,
                                                        session->m_nAudioChannels);
    if (line.empty())
        return nullptr;

    APPROInput *in = new APPROInput;
    in->m_nSourceKind = kind;
    in->m_pTransmit = session;
    in->m_pHub = hub;
    in->m_strName = name;
    in->m_strPath = std::string("/") + name;
    in->m_nInputId = hub->AddInput(session, name);

    GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, line.c_str());
    // One media for all clients of the name, fed by its one pair of sources.
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_media_factory_set_protocols(factory,
                                         GstRTSPLowerTrans(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP));
    gst_rtsp_media_factory_add_role(factory, "user", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    g_signal_connect_data(factory, "media-constructed", G_CALLBACK(OnMediaConstructed),
                          new FactoryLink{hub, in->m_nInputId, name, kind, session->m_nStreamType != TRANSMIT_STREAM_FILE}, DeleteLink, GConnectFlags(0));
    in->m_pFactory = factory;
    RelayLog("rtsp %s: published, %s\n", name, line.c_str());
    return in;
}

APPROInput::~APPROInput()
{
    if (m_pHub)
        m_pHub->RemoveInput(m_nInputId);
    if (m_pFactory)
        g_object_unref(m_pFactory);
}

} // namespace streamrelay
