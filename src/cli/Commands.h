#pragma once

#include "cli/Arguments.h"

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

int addAccount(const Arguments &args);
int addKeyword(const Arguments &args);
int addArticle(const Arguments &args);
int importAccounts(const Arguments &args);
int importArticles(const Arguments &args);

int settings(const Arguments &args);
int send(const Arguments &args);

int remove(const Arguments &args);
int move(const Arguments &args);
int clearLogins(const Arguments &args);

int exportTable(const Arguments &args);
int backup(const Arguments &args);
int restore(const Arguments &args); // runs before the data folder is opened
int keyToFile(const Arguments &args); // needs no data folder

} // namespace Cli::Commands
