#pragma once

#include "sitedocuments.h"

class TMainFrame;

// The frame's document windows as find and replace in files reach them.
class FrameDocuments : public SiteDocuments {
public:
    explicit FrameDocuments(TMainFrame &frame) : frame_(frame) {}

    std::vector<OpenText> openTexts() override;
    void showMatch(const QString &path, const TextMatch &match, qsizetype line, const SiteSearch &search) override;
    QString selectedPattern() override;
    ReplaceOutcome replaceInOpen(const SiteFileHits &file, const std::vector<TextMatch> &matches,
                                 const SiteSearch &search) override;

private:
    TMainFrame &frame_;
};
