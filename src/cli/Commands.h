#pragma once

#include "cli/Arguments.h"

#include <QString>

#include <functional>

struct SendJobRequest;

// The commands, each a thin layer over the libraries the window uses. Each returns its
// exit code or throws Cli::Failure; the data folder is open when it runs (except where
// the command table says otherwise).
namespace Cli::Commands {

int groups(const Arguments &args);
int addGroup(const Arguments &args);
int accounts(const Arguments &args);
int articles(const Arguments &args);
int keywords(const Arguments &args);
int urls(const Arguments &args);
int checkAccounts(const Arguments &args);

int addAccount(const Arguments &args);
int addKeyword(const Arguments &args);
int addArticle(const Arguments &args);
int importAccounts(const Arguments &args);
int importArticles(const Arguments &args);
int setProxy(const Arguments &args);
int importProxies(const Arguments &args);

int settings(const Arguments &args);
int send(const Arguments &args);
int jobs(const Arguments &args);
int posts(const Arguments &args);
int resume(const Arguments &args);
int retry(const Arguments &args);
int campaign(const Arguments &args);
int campaigns(const Arguments &args);
int runCampaigns(const Arguments &args);

// Runs `request` (a new job, a resume or a retry) to its end on a send job controller the
// command owns for as long as it runs (installed in ThreadRun meanwhile), with the command
// line's progress and stop signals; prints the job's id on stdout. The exit code: 0 every
// post sent or skipped, 1 some failed or unknown, 3 stopped, 4 the ledger could not be
// written.
int runJob(SendJobRequest request);
// A job left running by a process that is gone is interrupted, so it can be resumed (and its
// posts in flight are settled before another job sends their pairs).
void interruptAbandoned();
// Writes a job's id as the one line on stdout, once per id.
void printJobId(qint64 jobId);

int remove(const Arguments &args);
int move(const Arguments &args);
int clearLogins(const Arguments &args);
int authorize(const Arguments &args);

int exportTable(const Arguments &args);
int backup(const Arguments &args);
int restore(const Arguments &args); // runs before the data folder is opened
int keyToFile(const Arguments &args); // needs no data folder

} // namespace Cli::Commands
