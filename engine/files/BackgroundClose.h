#pragma once
// Closing the last descriptor of a large file whose name is gone frees its
// blocks, which some file systems take a long while to do (most of a second
// for a gigabyte on a disk that is told of every freed block): a file
// replaced by a new one of the same name has its old descriptor closed on a
// thread of its own, so that the writer of the new file need not wait for
// it before starting. The closes still pending when the process ends are
// done before it ends.

namespace vesk {

void CloseInBackground(int descriptor);
// Waits until every close asked for so far is done: an operation that
// replaced a file does not end before the old one's space is free again.
void AwaitBackgroundCloses();

}  // namespace vesk
