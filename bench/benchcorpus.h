#pragma once

#include <vector>

#include <QString>
#include <QStringList>

// The corpus of videos shaped like the ones people keep: key frames 10 s apart, an audio
// track, and a quarter of each set opening on 3 s of black that fades in.
namespace ThumbsBench {

struct CorpusSet
{
    const char *name;
    const char *folder;
    int count;
    const char *size; // of the picture, as "1920x1080"
    int seconds;
    QStringList encoding; // video and audio codec options
    const char *suffix;
    const char *mimeType;
    double tumblerTarget; // sequential / tumbler, 0 for none
};

std::vector<CorpusSet> CorpusSets();

// True for the videos of a set that open on black.
inline bool OpensOnBlack(int index)
{
    return index % 4 == 0;
}

// The set's videos in `folder`, made when missing: two are encoded (one opening on black, one
// on a real frame), the others are stream copies under another title, which cost the decoders
// the same. False when a video could not be made (an encoder missing).
bool MakeCorpusSet(const QString &folder, const CorpusSet &set, QStringList &videos);

} // namespace ThumbsBench
