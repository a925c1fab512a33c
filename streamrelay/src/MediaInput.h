// One published stream on the RTSP server: the media factory that builds the
// stream's pipeline for its clients (shared by all of them) and the input
// through which the frame sources read the stream's descriptor.
#ifndef STREAMRELAY_MEDIA_INPUT_H
#define STREAMRELAY_MEDIA_INPUT_H

#include <memory>
#include <string>

#include <gst/rtsp-server/rtsp-server.h>

#include "TransmitSession.h"

namespace streamrelay {

class FrameSourceHub;

class APPROInput {
public:
    // NULL for a video codec outside the table. Registers the descriptor with
    // the hub; the factory is not yet mounted.
    static APPROInput *createNew(const std::shared_ptr<FrameSourceHub> &hub, CTransmitSession *session,
                                 const char *name);
    // Closes the sources: after this no frame source reads the descriptor.
    ~APPROInput();

    GstRTSPMediaFactory *Factory() const { return m_pFactory; }
    const std::string &Name() const { return m_strName; }
    const std::string &Path() const { return m_strPath; }
    int SourceKind() const { return m_nSourceKind; }

private:
    APPROInput() = default;

    int m_nSourceKind = -1;
    CTransmitSession *m_pTransmit = nullptr;
    std::shared_ptr<FrameSourceHub> m_pHub;
    int m_nInputId = 0;
    std::string m_strName;
    std::string m_strPath;
    GstRTSPMediaFactory *m_pFactory = nullptr;
};

} // namespace streamrelay

#endif
