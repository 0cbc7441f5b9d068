#include "ui/foldercompleter.h"

#include <algorithm>

#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QThreadPool>

#include "core/naturalorder.h"

namespace {

// The program's, never freed: a read stuck on a hung mount must not hold up the end.
QThreadPool *readPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

// The full paths, each with a trailing "/", of the folders directly inside `folder`.
QStringList subFolderPaths(const QString &folder, bool hidden)
{
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    if (hidden)
        filters |= QDir::Hidden;
    QStringList names = QDir(folder).entryList(filters, QDir::NoSort);
    std::sort(names.begin(), names.end(), NaturalNameLess);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString &name : std::as_const(names))
        paths << folder + name + u'/';
    return paths;
}

} // namespace

FolderCompleter::FolderCompleter(QLineEdit *edit)
    : QObject(edit), m_edit(edit), m_model(new QStringListModel(this))
{
    m_completer = new QCompleter(m_model, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setModelSorting(QCompleter::UnsortedModel);
    edit->setCompleter(m_completer);
    connect(edit, &QLineEdit::textEdited, this, &FolderCompleter::textEdited);
}

void FolderCompleter::textEdited(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0)
        return; // no folder typed yet: nothing to offer
    const QString folder = text.left(slash + 1);
    const bool hidden = text.mid(slash + 1).startsWith(u'.');
    if (folder == m_folder && hidden == m_hidden)
        return;
    m_folder = folder;
    m_hidden = hidden;
    m_model->setStringList({});
    read(folder, hidden);
}

void FolderCompleter::read(const QString &folder, bool hidden)
{
    QPointer<FolderCompleter> self(this);
    readPool()->start([self, folder, hidden] {
        QStringList paths = subFolderPaths(folder, hidden);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, hidden, paths = std::move(paths)] {
                if (self)
                    self->apply(folder, hidden, paths);
            },
            Qt::QueuedConnection);
    });
}

void FolderCompleter::apply(const QString &folder, bool hidden, const QStringList &paths)
{
    if (folder != m_folder || hidden != m_hidden)
        return; // typed on meanwhile
    m_model->setStringList(paths);
    // The list came after the key that asked for it: the offer is brought up to the text now.
    if (m_edit->hasFocus() && m_edit->text().startsWith(folder) && !paths.isEmpty()) {
        m_completer->setCompletionPrefix(m_edit->text());
        m_completer->complete();
    }
    Q_EMIT foldersRead(folder);
}
