#pragma once
// The playback restarts block the GUI thread, but the capture filter's waits pump window
// messages during the graph's Run and Stop. So a key, a menu command or a graph event can arrive
// in the middle of a restart. While one runs, commands that need the graph or the receiver are
// dropped, and graph events and the close request are kept until it ends. The close stops the
// graph the same way: from its start on, those commands and graph events are dropped for good.

namespace satlyx::viewer {

class RestartGuard {
   public:
    bool Busy() const { return depth_ > 0 || closing_; }
    // The close began; the graph is going and nothing may start it again.
    void BeginClose() { closing_ = true; }
    bool Closing() const { return closing_; }

    // A restart begins; restarts nested inside one (a dialog's switch) count as the same one.
    void Begin() { ++depth_; }
    // What the end of the outermost restart has to carry out.
    struct Deferred {
        bool graphEvent = false;
        bool close = false;
    };
    Deferred End();

    // True (and remembered) when the graph event has to wait for the restart's end; true (and
    // forgotten) during the close.
    bool DeferGraphEvent();
    // True (and remembered) when the close request has to wait for the restart's end.
    bool DeferClose();

   private:
    int depth_ = 0;
    bool closing_ = false;
    Deferred deferred_;
};

}  // namespace satlyx::viewer
