#pragma once

#include "sdk/WebSubmit/WebUserParam.h"

#include <QList>

// The send job reads each account's password from the database just before its post, so the
// accounts a test hands to a job must be stored rows. Stores each (password sealed, in the
// test's data folder) and returns them with the ids the database gave them.
QList<Harbek::WebSubmit::WebUserParam> storedAccounts(QList<Harbek::WebSubmit::WebUserParam> accounts);
