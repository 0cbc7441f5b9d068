#pragma once

#include <functional>
#include <vector>

#include <QMainWindow>
#include <QPixmap>

#include <QHash>

#include "core/folderhistory.h"
#include "core/folderorder.h"
#include "thumbs/thumbnailengine.h"
#include "ui/foldernavigation.h"
#include "ui/folderreader.h"
#include "ui/folderviewstate.h"
#include "ui/thumbnailwall.h"
#include "ui/wallzoom.h"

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
    // The listing ("Go"): the folder's entries are read off the window's thread, and shown
    // (FolderListed) unless another listing was asked for meanwhile. A folder that cannot be
    // listed throws here.
    void Button1Click();
    bool ListingUnderWay() const;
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

    // ---- view: sort, filter and hidden entries (appform_view.cpp)
    void SortBy1Click(SortKey key);
    void ReverseOrder1Click();
    void ShowHiddenFiles1Click(); // Ctrl+H
    void FilterItems1Click();     // Ctrl+F: to the filter box
    void FilterEditChange();      // the filter box's text changed
    void FilterEditEscape();      // clears the filter, or leaves an empty box for the list
    FolderSort CurrentSort() const { return m_view.sort; }
    bool HiddenEntriesShown() const { return m_view.showHidden; }
    // Whether the row is shown (hidden entries and the filter leave rows out of view; the
    // model keeps every row of the listing, in the sort order).
    bool ItemShown(int row) const;
    int ShownItemCount() const { return m_view.ShownCount(); }
    // After a sort or a filter change: the thumbnail work follows the new order and view.
    void ListOrderChanged();

    // ---- history (appform_history.cpp)
    void GoBack1Click();    // Alt+Left, the mouse's back button
    void GoForward1Click(); // Alt+Right, the mouse's forward button
    const FolderHistory &History() const { return m_navigation.History(); }

    // ---- remembered state in settings.ini (appform_remember.cpp)
    void RestoreRememberedState(); // at start: folder, window place, switches, sort
    void RememberWindowPlace();    // when it changed
    void RememberMultiThreading();
    void RememberHoverScrub();

    // ---- language
    void SetLanguageFile(const QString &fileName);

    // ---- thumbnails
    // The listing's videos shown without a sharp enough picture go to the engine, the ones on
    // screen first; `changed`: videos whose files changed under their pictures, looked at
    // again as well.
    void ListThumbnails(const QStringList &changed = {});
    // The selected videos are captured again at ThumbnailTime.
    void RemakeSelectedThumbnails();
    // The two above under the name the window has always had: the selection's remake, or the
    // listing's pictures.
    void StartThumbnailWorker(bool onlySelected, const QStringList &changed = {});
    void LoadThumbnailState(); // VideoNo, ThumbnailSize and the index, at start
    void ChangeThumbnailSize1Click();
    void ChangeThumbnailTime1Click();
    void ChangeThumbnailLimit1Click(); // how many pictures the cache keeps
    // The size a listing captures at: ThumbnailSize, or more when a cell shows more pixels.
    QString CaptureSize() const;

    // ---- zoom (appform_zoom.cpp): the cell size, 64 to 512 pixels in steps
    static constexpr int kDefaultZoom = WallZoom::kDefault;
    int Zoom() const;
    void SetZoom(int cell); // at once; the nearest step
    void ZoomIn1Click();    // Ctrl+plus, Ctrl+wheel up
    void ZoomOut1Click();   // Ctrl+minus, Ctrl+wheel down
    void ResetZoom1Click(); // Ctrl+0
    // The cell's side in the screen's device pixels.
    int CellPixels() const;

    // ---- live folder (appform_live.cpp): the listed folder's entries as they change
    void FolderChanged(); // looks at the listed folder now

    // ---- update check
    void TimerCheckerTimer();
    void UpdateNotifications1Click();

    // Controls, named as in the design.
    QWidget *Panel1 = nullptr;
    QPushButton *ButtonGoBack = nullptr;
    QPushButton *ButtonGoForward = nullptr;
    QPushButton *ButtonBack = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button1 = nullptr;
    QLineEdit *FilterEdit = nullptr;
    QListView *ListView1 = nullptr;
    FolderItemsModel *Items = nullptr;
    QTimer *TimerChecker = nullptr;

    QMenu *File1 = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *View1 = nullptr;
    QAction *GoBack1 = nullptr;
    QAction *GoForward1 = nullptr;
    QAction *FilterItems1 = nullptr;
    QAction *ShowHiddenFiles1 = nullptr;
    QAction *SortbyName1 = nullptr;
    QAction *SortbyDateModified1 = nullptr;
    QAction *SortbySize1 = nullptr;
    QAction *SortbyType1 = nullptr;
    QAction *ReverseOrder1 = nullptr;
    QAction *ZoomIn1 = nullptr;
    QAction *ZoomOut1 = nullptr;
    QAction *ResetZoom1 = nullptr;
    QAction *HoverScrub1 = nullptr; // frames of a video as the mouse moves across its picture
    QMenu *Settings1 = nullptr;
    QAction *EnableMultiThreading1 = nullptr;
    QAction *ChangeThumbnailSize1 = nullptr;
    QAction *ChangeThumbnailLimit1 = nullptr;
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

Q_SIGNALS:
    // The listing of the folder (ending in "/") is shown, its thumbnails asked for.
    void FolderListed(const QString &folder);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createFolderBar(QWidget *central);
    void createListView(QWidget *central);
    void createStatusBar();
    void createMenus();
    void createListMenu(); // the list's context menu
    // The action runs the handler, an error it does not catch reaching the error box.
    void connectCommand(QAction *action, void (TAppForm::*handler)());
    void createViewMenu();
    void createFilterBox();
    void createHistoryCommands(); // Back and Forward: actions and buttons
    void setUpDesktopHabits();
    // What a listing shows beyond its items: the view's filter and sort marks, the item count,
    // the history and title, the remembered folder, and the folder it came up from, selected.
    // Go, Back (-1) and Forward (+1): the folder box's folder is read, then shown.
    void listFolder(int historyStep);
    void folderListed(const QString &folder);
    void folderRead(FolderReader::Listing &listing); // on the main thread: shows it
    QAction *sortAction(SortKey key) const; // the View menu's entry of the order
    void applyItemVisibility(bool afterReset);
    void showItemCount();
    void selectFolderCameFrom(const QString &cameFrom);
    void updateHistoryControls();
    void rememberLastFolder(const QString &folder);
    void rememberViewChoices();
    void windowPlaceChanged();
    void speakStatusPanel(int panel);
    void createZoomCommands();
    bool zoomWheel(class QWheelEvent *wheel); // Ctrl+wheel on the list: true when taken
    void applyZoom();
    void zoomSettled();
    void updateSelectionCommands();
    void watchFolder(const QString &folder, qint64 listedAtMs);
    void applyFolderChanges(const struct FolderChanges &changes);
    // Replaces the list's rows by `replace`, keeping the selection, the current item and the
    // item at the top of the view.
    void keepViewAcross(const std::function<void()> &replace);

    QLabel *m_statusPanels[4] = {};
    QTimer *m_resizeTimer = nullptr; // restarted by every resize: FormResize once it settles
    bool m_shownOnce = false;

    // ---- view, history and remembered state
    FolderViewState m_view; // the order, hidden entries and the filter's rows
    FolderNavigation m_navigation; // the folder shown, Back and Forward's history
    FolderReader *m_reader = nullptr;
    QString m_countText; // the item count shown before the listing being read
    QTimer *m_windowPlaceTimer = nullptr;
    WallZoom *m_wallZoom = nullptr;
    class LiveFolder *m_live = nullptr; // the listed folder's changes, in batches

    // ---- thumbnails: state
public:
    QString ThumbnailSize; // pixels, as text: always a size the capture makes
    QString ThumbnailTime = QStringLiteral("0"); // seconds, as text; never stored
    // The cache and the captures: the index, the numbers, the failure memory (see its header
    // for the threads).
    ThumbnailEngine *Thumbnails = nullptr;
    // The frames shown as the mouse moves across a video's picture (View menu switch).
    class HoverScrub *Scrub = nullptr;

    // The index routines, kept under the names the window has always had; they forward to the
    // engine (main thread only).
    ThumbnailIndexList &ThumbnailIndex() { return Thumbnails->Index(); }
    int VideoNo() const { return Thumbnails->VideoNo(); }
    int FindThumbnail(const QString &videoPath);
    QString ThumbnailFolder() const;
    // What a run that failed says, shown while the program runs.
    void MyThreadTerminate(const QString &errorText);

private:
    void connectThumbnails();
    ThumbnailWall::Request thumbnailRequest() const;
    void thumbnailRunFinished(quint64 run, const QString &elapsed);

    bool m_reordering = false; // a sort or a filter hands the videos in again
    ThumbnailWall *m_wall = nullptr; // the wall's link to the engine

    // ---- update check: state
public:
    bool CheckStarted = false;
    // The new-version notice once it exists; owned by the application, not by this window.
    class TNewVer *NewVer = nullptr;
};
