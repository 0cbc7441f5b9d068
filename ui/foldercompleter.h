#pragma once

#include <QObject>
#include <QString>

class QCompleter;
class QLineEdit;
class QStringListModel;

// Offers the sub-folders of the folder typed so far as completions of a folder box. The folder
// is read on a thread of its own, never on the window's: a slow or hung mount holds up only the
// offer, not the typing. A read whose folder is no longer the one typed is dropped. Names
// starting with "." are offered once the typed name starts with one.
class FolderCompleter : public QObject
{
    Q_OBJECT
public:
    explicit FolderCompleter(QLineEdit *edit);

    QCompleter *completer() const { return m_completer; }

Q_SIGNALS:
    // The sub-folders of `folder` are in the completer's list.
    void foldersRead(const QString &folder);

private:
    void textEdited(const QString &text);
    void read(const QString &folder, bool hidden);
    void apply(const QString &folder, bool hidden, const QStringList &paths);

    QLineEdit *m_edit;
    QCompleter *m_completer;
    QStringListModel *m_model;
    QString m_folder;
    bool m_hidden = false;
};
