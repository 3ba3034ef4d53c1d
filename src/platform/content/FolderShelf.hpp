#pragma once

#include <functional>

namespace vezu {

// What a content folder loader fills (a world service of clips, timelines, ...). A load empties
// it before the folder is read and, when any file of the load fails, puts back what it held, so
// a reload is all or nothing for the shelves as for the templates and the layer table.
class FolderShelf {
public:
    virtual ~FolderShelf() = default;
    // What puts the shelf back as it is now.
    virtual std::function<void()> snapshot() = 0;
    virtual void clear() = 0;
};

}  // namespace vezu
