#pragma once

class QWidget;
class SendJobController;

// At start-up: a job the ledger says is running, while nobody holds the data folder's job
// lock, was cut off (a crash, a power cut, a kill) and becomes interrupted; the newest
// interrupted job with work left is offered for resuming, with its counts: 继续发送 resumes it
// (uncertain posts are looked up on their service first, so nothing is published twice),
// 稍后 leaves it for the send job page, 放弃 gives up the rest (Ledger::abandon). The resumed
// job runs on `jobs`, the window's controller.
namespace ResumeOffer {
void ask(QWidget *parent, SendJobController &jobs);
}
