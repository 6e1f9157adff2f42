#pragma once

struct SearchTerms;

// The frame's commands that a document window's own items and buttons run.
class FrameCommands {
public:
    virtual void New1Click() = 0;
    virtual void Open1Click() = 0;
    virtual void Exit1Click() = 0;
    // Shows the one colour mixer without blocking.
    virtual void showColourMixer() = 0;
    // What was last searched for, in any window.
    virtual SearchTerms &searchTerms() = 0;

protected:
    ~FrameCommands() = default;
};
