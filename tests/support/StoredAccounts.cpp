/*
 * Inserts each account into the catalogue database and puts the resulting row id into it.
 */
#include "support/StoredAccounts.h"

#include "sdk/Helper/SQLiteHelper.h"
#include "state/GlobalConfig.h"
#include "storage/Catalogue.h"
#include "storage/SqlHelper.h"

QList<Harbek::WebSubmit::WebUserParam> storedAccounts(QList<Harbek::WebSubmit::WebUserParam> accounts)
{
    // The list is the function's own copy, so the caller's accounts keep their old ids; use the
    // returned ones.
    for (Harbek::WebSubmit::WebUserParam &account : accounts) {
        const QVariant id = Harbek::Helper::SQLiteHelper::ExecuteScalar(GlobalConfig::dbConn, Catalogue::InsertAccount,
            { account.UserName, SqlHelper::sealPassword(account.UserPass), QVariant(), account.WebType });
        account.UserId = id.toString();
    }
    return accounts;
}
