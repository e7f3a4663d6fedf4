#pragma once
// The expiry-reminder setting per department and post.
#include "db/schema.h"

QList<db::Table> statisticsTables();
