#pragma once

#include "Platform/Sqlite/Statement.h"

namespace platform::sqlite {

// Resets a statement when the scope that used it ends, however it ends.
class StatementUse {
public:
    explicit StatementUse(Statement& statement) : statement_(statement) {}
    ~StatementUse() { statement_.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    Statement* operator->() { return &statement_; }
    Statement& operator*() { return statement_; }

private:
    Statement& statement_;
};

} // namespace platform::sqlite
