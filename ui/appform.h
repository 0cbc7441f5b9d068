#pragma once

#include <vector>

#include <QMainWindow>
#include <QPixmap>

#include <QHash>

#include "thumbs/thumbnailengine.h"

class FolderItemsModel;
class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QTimer;

// The main window: folder bar, the icon list of the folder, the status bar and the menus.
class TAppForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TAppForm(QWidget *parent = nullptr);
    ~TAppForm() override;

    // ---- program start and window events
    void FormCreate();
    void FormShow();
    void FormResize();
    bool FormCloseQuery();

    // ---- folder browser
    void Button1Click();    // the listing ("Go")
    void ButtonBackClick(); // up one level, or pick a folder at the root
    void Button3Click();    // pick a folder
    void ListView1DblClick();
    void ListView1SelectItem();
    // The list's keys; true when the key was one of them.
    bool ListView1KeyDown(QKeyEvent *key);
    // The list's menu at the current item (Shift+F10, the Menu key).
    void ShowListMenuAtCurrentItem();
    // Lists a folder dropped on the list or on the folder box.
    void ListDroppedFolder(const QString &folder);
    void SelectAllItems();
    QString StatusPanelText(int panel) const;
    void SetStatusPanelText(int panel, const QString &text);
    // The rows of the selected items, lowest first.
    std::vector<int> SelectedRows() const;
    // Dialogs that pick a folder; replaceable so that a test can answer them.
    QString BrowseForFolder(const QString &start);

    // ---- file and menu commands
    void Open1Click();
    void ShowinExplorer1Click();
    void Refresh1Click();
    void SelectAll1Click();
    void CopyFilestoClipboard1Click();
    void Delete1Click();
    void Properties1Click();
    void Exit1Click();
    void EnableMultiThreading1Click();
    void ResettoDefaults1Click();
    void Help2Click();
    void Language1Click();
    void SendFeedback1Click();
    void About1Click();

    // ---- language
    void SetLanguageFile(const QString &fileName);

    // ---- thumbnails
    void StartThumbnailWorker(bool onlySelected);
    void LoadThumbnailState(); // VideoNo, ThumbnailSize and the index, at start
    void ChangeThumbnailSize1Click();
    void ChangeThumbnailTime1Click();

    // ---- update check
    void TimerCheckerTimer();
    void UpdateNotifications1Click();

    // Controls, named as in the design.
    QWidget *Panel1 = nullptr;
    QPushButton *ButtonBack = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button1 = nullptr;
    QListView *ListView1 = nullptr;
    FolderItemsModel *Items = nullptr;
    QTimer *TimerChecker = nullptr;

    QMenu *File1 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *Settings1 = nullptr;
    QAction *EnableMultiThreading1 = nullptr;
    QAction *ChangeThumbnailSize1 = nullptr;
    QAction *ResettoDefaults1 = nullptr;
    QMenu *Help1 = nullptr;
    QAction *Help2 = nullptr;
    QAction *UpdateNotifications1 = nullptr;
    QAction *Language1 = nullptr;
    QAction *SendFeedback1 = nullptr;
    QAction *About1 = nullptr;

    QMenu *PopupMenu1 = nullptr;
    QAction *Open1 = nullptr;
    QAction *ShowinExplorer1 = nullptr;
    QAction *Refresh1 = nullptr;
    QAction *SelectAll1 = nullptr;
    QAction *ChangeThumbnailTime1 = nullptr;
    QAction *CopyFilestoClipboard1 = nullptr;
    QAction *Delete1 = nullptr;
    QAction *Properties1 = nullptr;

    // The three base pictures (folder, video, other file).
    std::vector<QPixmap> PngImageList1;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void setUpDesktopHabits();
    void listFolderOrThrow();

    QLabel *m_statusPanels[4] = {};
    bool m_shownOnce = false;

    // ---- thumbnails: state
public:
    QString ThumbnailSize; // pixels, as text; taken unchecked from settings.ini
    QString ThumbnailTime = QStringLiteral("0"); // seconds, as text; never stored
    // The cache and the captures: the index, the numbers, the failure memory (see its header
    // for the threads).
    ThumbnailEngine *Thumbnails = nullptr;

    // The index routines, kept under the names the window has always had; they forward to the
    // engine (main thread only).
    ThumbnailIndexList &ThumbnailIndex() { return Thumbnails->Index(); }
    int VideoNo() const { return Thumbnails->VideoNo(); }
    void LoadThumbnailIndex();
    int FindThumbnail(const QString &videoPath);
    void AddThumbnail(const QString &videoPath, const QString &number);
    void RemoveThumbnail(const QString &videoPath);
    void PurgeOldThumbnails();
    void SaveThumbnailIndex();
    QString ThumbnailFolder() const;
    // What a run that failed says, shown while the program runs.
    void MyThreadTerminate(const QString &errorText);
    // The list's order or filter changed: the thumbnails follow it.
    void ListOrderChanged();

private:
    void connectThumbnails();
    void showThumbnail(const QString &videoPath, const QImage &picture);
    void thumbnailRunFinished(quint64 run, const QString &elapsed);
    void prioritizeVisibleItems();
    QStringList listedVideos() const;

    quint64 m_listingRun = 0;
    QHash<quint64, quint64> m_remakeListing; // remake run -> the listing it was started on
    QTimer *m_visibleTimer = nullptr;

    // ---- update check: state
public:
    bool CheckStarted = false;
    // The new-version notice once it exists; owned by the application, not by this window.
    class TNewVer *NewVer = nullptr;
};
