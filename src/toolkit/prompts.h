#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

enum class SaveAnswer { Yes, No, Cancel };
// Later: the journals stay and are offered again at the next start.
enum class RecoverAnswer { Recover, Discard, Later };
enum class SaveAnyway { Yes, No };

// What a file dialog remembers between showings: the filter last chosen.
struct FileDialogMemory {
    QString selectedFilter;
};

// Every question the program asks the user, behind one interface so that tests
// can answer them without a display.
class Prompts {
public:
    virtual ~Prompts() = default;

    // The open dialog: any name may be typed, even of a missing file.
    virtual std::optional<QString> askOpenFile(QWidget *parent, FileDialogMemory &memory) = 0;
    // The folder dialog: an existing folder.
    virtual std::optional<QString> askOpenFolder(QWidget *parent) = 0;
    // The save dialog, proposing `proposed`; adds ".htm" to a bare name and
    // refuses read-only files, without asking before replacing a file.
    virtual std::optional<QString> askSaveFile(QWidget *parent, const QString &proposed, FileDialogMemory &memory) = 0;
    // "Save changes to %s?" with Yes, No and Cancel.
    virtual SaveAnswer askSaveChanges(QWidget *parent, const QString &fileName) = 0;
    // Offers back the text of documents a program left unsaved, listed.
    virtual RecoverAnswer askRecover(QWidget *parent, const QStringList &documents) = 0;
    // Asks before a save writes over what is at `fileName` now, which is not
    // what the window read ("... was changed by another program. Save
    // anyway?" and the like, the whole `question`); default No.
    virtual SaveAnyway askSaveAnyway(QWidget *parent, const QString &fileName, const QString &question) = 0;
    // The name of the element to wrap the selection in.
    virtual std::optional<QString> askTagName(QWidget *parent) = 0;
    // "Reopening %s in another encoding loses your changes. Reopen?",
    // default No.
    virtual bool askReopenDiscarding(QWidget *parent, const QString &fileName) = 0;
    // "%1 characters cannot be written in %2. Write them as numeric character
    // references?", with Yes and Cancel.
    virtual bool askWriteReferences(QWidget *parent, qsizetype count, const QString &encoding) = 0;
    // The error box: `text`, and under it the system's `reason` when there
    // is one.
    virtual void showError(const QString &text, const QString &reason) = 0;
    void showError(const QString &text) { showError(text, QString()); }

    static Prompts &instance();
    // Replaces the prompts (tests); nullptr restores the desktop's dialogs.
    static void install(Prompts *prompts);
};

// Whether the save dialog accepts `path`: a file we may write, or a new file
// in a folder we may write.
bool isWritableSaveTarget(const QString &path);

// The filter of the open and save dialogs.
inline constexpr char16_t kHypertextFilter[] = u"Hypertext Document (*.htm *.html)";
inline constexpr char16_t kAllFilesFilter[] = u"All files (*)";
