/*
 * Each call appends to its list under one lock, so calls from several threads are all recorded;
 * Confirm takes queued answers first, then the default.
 */
#include "RecordingNotifier.h"

void TRecordingNotifier::ShowMessage(const QString& text) {
    std::lock_guard g(FLock);
    Messages << text;
}

bool TRecordingNotifier::Confirm(const QString& text) {
    std::lock_guard g(FLock);
    Questions << text;
    return Answers.isEmpty() ? DefaultAnswer : Answers.takeFirst();
}

void TRecordingNotifier::Status(const QString& text, int percent) {
    std::lock_guard g(FLock);
    Statuses.append({text, percent});
}
