// Where CVideoDisplayer draws: a renderer of the program's own (the client plugs
// its widget in, the server runs without one). Called on the thread that calls
// CVideoDisplayer::DisplayVideoBuffer, usually a decoder thread. One interface
// for the camera library's displayer and the relay's, which share a process.
#pragma once

class CDisplaySink {
public:
    virtual ~CDisplaySink() = default;
    // A display begins: pictures of srcWidth x srcHeight will be drawn. false when
    // the sink cannot draw (the displayer still counts as started).
    virtual bool Begin(int srcWidth, int srcHeight) = 0;
    // Draws a bottom-up BGR24 picture of the source size into the rectangle at
    // (x, y) of size width x height, scaled.
    virtual void Draw(const unsigned char *bgrBottomUp, int srcWidth, int srcHeight, int x, int y, int width,
                      int height) = 0;
    virtual void End() = 0;
};
