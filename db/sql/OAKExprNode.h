// Expression nodes: the tree that a TOAKExpression owns.
#pragma once

#include "db/sql/OAKExprOperators.h"

class TOAKExprNode {
public:
    virtual ~TOAKExprNode() = default;
};
