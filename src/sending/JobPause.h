#pragma once

#include <chrono>
#include <stop_token>

// The operator's pause of the send job. The window asks for it (request) and lifts it
// (release) on its thread; the job's thread sees it between posts: the post under way is
// finished, a wait in progress ends at once, and the job then holds until it is released or
// stopped. A new job starts released.
namespace JobPause {

void request();
void release();
bool requested();

// Job side. Called when a job starts: a pause asked of the last job does not carry over.
void reset();

enum class Sleep { Elapsed, Paused, Stopped };
// Waits `length` unless a stop or a pause comes first (both cut it at once).
Sleep sleep(const std::stop_token &stop, std::chrono::milliseconds length);
// Holds while a pause is asked for; false when the job was stopped meanwhile.
bool holdWhilePaused(const std::stop_token &stop);

} // namespace JobPause
