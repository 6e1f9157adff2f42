#pragma once

#include "shell.h"

#include <QList>
#include <QUrl>

class QWidget;

// Records each address the program hands to the desktop instead of opening it.
class RecordingShell : public Shell {
public:
    RecordingShell() { Shell::install(this); }
    ~RecordingShell() override { Shell::install(nullptr); }

    struct Request {
        QUrl url;
        QWidget *owner;
    };
    QList<Request> requests;
    // What openUrl answers: false plays a desktop with nothing to open it.
    bool opens = true;

    bool openUrl(const QUrl &url, QWidget *owner) override
    {
        requests.append({url, owner});
        return opens;
    }

    QList<QUrl> urls() const
    {
        QList<QUrl> all;
        for (const Request &request : requests)
            all.append(request.url);
        return all;
    }
};
