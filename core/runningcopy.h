#pragma once

#include <QObject>
#include <QString>

// Marks this copy of the program as running over a data folder for as long as the mark lives.
// Each copy holds the lock of one numbered file in the data folder (copy-0.lock, copy-1.lock and
// so on), the first that no other copy holds. The system drops the lock of a copy that ends or
// crashes, so a copy's number says how many copies that started before it still run.
class RunningCopyMark : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMarks = 16;

    explicit RunningCopyMark(const QString &dataFolder, QObject *parent = nullptr);
    ~RunningCopyMark() override;
    RunningCopyMark(const RunningCopyMark &) = delete;
    RunningCopyMark &operator=(const RunningCopyMark &) = delete;

    // 0 for the only copy; n when the marks 0 to n - 1 are held by other copies; kMarks when
    // every mark is taken or none could be made (a read-only folder counts as no other copy: 0).
    int Number() const { return m_number; }

private:
    int m_fd = -1;
    int m_number = 0;
};
