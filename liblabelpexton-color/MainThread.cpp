#include "MainThread.h"

#include <unistd.h>

namespace labelpexton {

bool MainThread::Current() {
    // The first thread's id is the process id.
    return ::gettid() == ::getpid();
}

}  // namespace labelpexton
