/*
 * Turns an expression operator into its text: signs for comparisons and arithmetic, SQL keywords
 * for logic, and names for the string, aggregate, date and numeric functions. The mapping goes one
 * way and keeps no state, so the result depends on the argument alone. Operands are not part of
 * the text, and neither are the spaces around a keyword such as AND, so code that builds a longer
 * text has to supply them.
 */
#include "db/sql/OAKExprOperators.h"

// An operator added to the enumeration also needs a case here; without one it falls to the default
// and reads as "unknown" at run time.
AnsiString OperatorToString(TOAKExprOperator op) {
    switch (op) {
        case eoEqual: return "=";
        case eoNotEqual: return "<>";
        case eoGreater: return ">";
        case eoLess: return "<";
        case eoGreaterOrEqual: return ">=";
        case eoLessOrEqual: return "<=";
        case eoNot: return "NOT";
        case eoAnd: return "AND";
        case eoOr: return "OR";
        case eoLike: return "LIKE";
        case eoNotLike: return "NOT LIKE";
        case eoIsNull: return "IS NULL";
        case eoIsNotNull: return "IS NOT NULL";
        case eoPlus: return "+";
        case eoNegate: return "-";
        case eoMultiply: return "*";
        case eoDivide: return "/";
        case eoConcat: return "||";
        case eoUpper: return "UPPER";
        case eoLower: return "LOWER";
        case eoTrim: return "TRIM";
        case eoLTrim: return "LTRIM";
        case eoRTrim: return "RTRIM";
        case eoSum: return "SUM";
        case eoAvg: return "AVG";
        case eoMin: return "MIN";
        case eoMax: return "MAX";
        case eoCount: return "COUNT";
        // Unlike the other functions, which give their bare name, this text already includes its
        // argument, so appending brackets to it would yield COUNT(*)(...).
        case eoCountAll: return "COUNT(*)";
        // Named too, so that messages about them never say "unknown".
        case eoIn: return "IN";
        case eoNotIn: return "NOT IN";
        case eoExists: return "EXISTS";
        case eoBetween: return "BETWEEN";
        case eoNotBetween: return "NOT BETWEEN";
        case eoLength: return "LENGTH";
        case eoPosition: return "POSITION";
        case eoSubstring: return "SUBSTRING";
        case eoSysDate: return "SYSDATE";
        case eoCurrentDate: return "CURRENT_DATE";
        case eoCurrentTime: return "CURRENT_TIME";
        case eoToDate: return "TODATE";
        case eoToString: return "TOSTRING";
        case eoExtract: return "EXTRACT";
        case eoLastAutoInc: return "LASTAUTOINC";
        case eoMimeToBin: return "MimeToBin";
        case eoRowNum: return "ROWNUM";
        case eoAbs: return "ABS";
        case eoACos: return "ACOS";
        case eoASin: return "ASIN";
        case eoATan: return "ATAN";
        case eoCeil: return "CEIL";
        case eoCos: return "COS";
        case eoExp: return "EXP";
        case eoFloor: return "FLOOR";
        case eoLog: return "LOG";
        case eoPower: return "POWER";
        case eoRand: return "RAND";
        case eoRound: return "ROUND";
        case eoSign: return "SIGN";
        case eoSin: return "SIN";
        case eoSqr: return "SQR";
        case eoSqrt: return "SQRT";
        default: return "unknown";
    }
}
