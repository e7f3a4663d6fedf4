#include "common/session.h"

Session& session() {
    static Session s;
    return s;
}
