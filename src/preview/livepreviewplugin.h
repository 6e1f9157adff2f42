#pragma once

#include "livepreviewpane.h"

#include <QObject>

// The plugin the editor loads when a pane first opens: the only code that
// links the web engine.
class LivePreviewPlugin : public QObject, public LivePreviewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LivePreviewFactory_iid)
    Q_INTERFACES(LivePreviewFactory)
public:
    LivePreviewPane *createPane(PreviewHost host, QWidget *parent) override;
};
