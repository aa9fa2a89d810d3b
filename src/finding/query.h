/*
 * The terms of a search and whether an entry matches them.
 *
 * Rules kept here:
 *  - an argument without a double quote is one term, blanks and all (the
 *    shell passes a quoted phrase as one argument); in an argument with
 *    double quotes, a quoted stretch is one phrase and blanks outside quotes
 *    separate terms, so '"la dolce" vita' is two terms and title:"la dolce"
 *    one; a quote left open is a usage error;
 *  - a term is FIELD:VALUE when FIELD is title, volume, code or rating (any
 *    case); any other term, colon and all ("Trek:"), is matched in the title;
 *  - a title term matches anywhere in the title, case and accents folded;
 *  - volume: a number, or a range LOW-HIGH with LOW no greater than HIGH,
 *    each 0 to 999; it matches an entry whose volume has that number;
 *  - code: the type code, compared folded with blanks around it set aside;
 *  - rating: a label (--, G, PG, PG13, R, NC17, any case) or a digit;
 *  - an empty term or value, a volume or rating that is none of those, and
 *    no terms at all are usage errors;
 *  - an entry matches when every term matches it.
 */
#pragma once

#include <span>
#include <string>
#include <vector>

#include "failure.h"
#include "finding/entry.h"

namespace korvanel::finding {

enum class Field { Title, Volume, Code, Rating };

struct Term {
    Field field = Field::Title;
    std::string folded;  // Title and Code: the folded text to look for
    int low = 0;         // Volume: the range, both ends included
    int high = 0;
    char rating = '0';  // Rating: the digit
};

struct Query {
    std::vector<Term> terms;
};

// The query the command-line arguments give; a usage error says what is wrong.
Result<Query> parseQuery(std::span<const std::string> arguments);
// True when the entry matches every term.
bool matches(const Query& query, const Entry& entry);

}  // namespace korvanel::finding
