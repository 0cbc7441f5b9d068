#pragma once

// What a thumbnail worker may ask of the window that shows the list. The window implements it;
// every call but the item count runs on the main thread.
class ThumbnailHost
{
public:
    virtual ~ThumbnailHost() = default;
};
