/*
 * Parsing search terms and matching entries against them (see query.h).
 */
#include "finding/query.h"

#include <algorithm>
#include <cctype>

#include "finding/fold.h"

namespace korvanel::finding {

namespace {

constexpr int kHighestVolume = 999;

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, which a plain char beyond ASCII may have,
    // hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// An argument's terms: the whole argument, or its quoted and blank-separated
// parts when it holds a double quote.
Result<std::vector<std::string>> splitArgument(const std::string& argument) {
    if (argument.find('"') == std::string::npos) return std::vector<std::string>{argument};
    std::vector<std::string> terms;
    std::string current;
    bool quoted = false;
    bool any = false;  // the current term has begun (an empty "" included)
    for (const char c : argument) {
        if (c == '"') {
            // A quote only switches the mode and is dropped; it does not end the term. So
            // title:"la dolce" comes out as the single term title:la dolce, its blank kept.
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // In a run of blanks only the first ends a term; after it any is false, so the others
            // add no empty terms.
            if (any) terms.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next term
            // is gathered.
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (quoted) return Failure::because("a quote is left open in " + argument);
    if (any) terms.push_back(std::move(current));
    return terms;
}

// A whole number of up to three digits.
std::optional<int> volumeValue(std::string_view text) {
    // The limits on length and characters also keep std::stoi below from throwing: it sees one to
    // three digits and nothing else.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(std::string(text));
}

Result<Term> volumeTerm(std::string_view value, const std::string& term) {
    const auto dash = value.find('-');
    // Without a dash, substr(0, npos) takes the whole value and high copies low, so "7" is the
    // range 7 to 7. "10-20" splits into 10 and 20; "10-" and "1-2-3" fail because "" and "2-3" are
    // not volume values.
    const std::optional<int> low = volumeValue(value.substr(0, dash));
    const std::optional<int> high =
        dash == std::string_view::npos ? low : volumeValue(value.substr(dash + 1));
    if (!low || !high)
        return Failure::because(term + ": a volume is a number from 0 to " +
                                std::to_string(kHighestVolume) + " or a range such as 10-20");
    if (*low > *high) return Failure::because(term + ": the range's first volume is the higher");
    Term t;
    t.field = Field::Volume;
    t.low = *low;
    t.high = *high;
    return t;
}

Result<Term> ratingTerm(std::string_view value, const std::string& term) {
    Term t;
    t.field = Field::Rating;
    // Any digit is taken here, 6 to 9 included, though these have no label to be asked for by.
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
        t.rating = value[0];
        return t;
    }
    const std::string wanted = lowerAscii(value);
    for (std::size_t i = 0; i < kRatingLabels.size(); ++i) {
        // The labels are stored padded to four columns, so they are trimmed before comparing. The
        // position in the table is the rating digit: "pg13" matches index 3 and gives '3'.
        if (lowerAscii(trimmed(kRatingLabels[i])) == wanted) {
            t.rating = static_cast<char>('0' + i);
            return t;
        }
    }
    return Failure::because(term + ": a rating is --, G, PG, PG13, R, NC17 or a digit");
}

Result<Term> parseTerm(const std::string& term) {
    // An argument of "" with its quotes ends up here as an empty term, as does one made only of
    // blanks.
    if (trimmed(term).empty()) return Failure::because("a search term is empty");
    const auto colon = term.find(':');
    if (colon != std::string::npos) {
        const std::string field = lowerAscii(std::string_view(term).substr(0, colon));
        const std::string_view value = std::string_view(term).substr(colon + 1);
        // An unknown word before the colon is no error: the term falls through to the end and is
        // sought in titles whole, colon included.
        const bool known =
            field == "title" || field == "volume" || field == "code" || field == "rating";
        if (known && value.empty()) return Failure::because(term + " has no value");
        if (field == "volume") return volumeTerm(value, term);
        if (field == "rating") return ratingTerm(value, term);
        if (field == "code") {
            Term t;
            t.field = Field::Code;
            t.folded = foldTyped(trimmed(value));
            return t;
        }
        if (field == "title") {
            // The field stays at its default, Title. Only the first colon splits the term, so
            // title:volume:1 looks for the text "volume:1" in titles.
            Term t;
            t.folded = foldTyped(value);
            return t;
        }
    }
    Term t;
    t.folded = foldTyped(term);
    return t;
}

// foldedTitle is the entry's title already folded by the caller, so that a query of several terms
// folds it once.
bool termMatches(const Term& term, const Entry& entry, const std::string& foldedTitle) {
    switch (term.field) {
        case Field::Title:
            return foldedTitle.find(term.folded) != std::string::npos;
        case Field::Volume: {
            const std::optional<int> n = volumeNumber(entry.volume);
            // An entry whose volume has no number fails every range, even 0-999.
            return n && *n >= term.low && *n <= term.high;
        }
        case Field::Code:
            // The whole code must be equal, unlike a title, where a part is enough: code:s does
            // not find SF.
            return foldStored(trimmed(entry.code)) == term.folded;
        case Field::Rating:
            // Values are compared, not characters, so an entry whose rating column is not a digit
            // counts as 0 and is found by rating:-- and rating:0 alike.
            return ratingValue(entry.rating) == ratingValue(term.rating);
    }
    return false;
}

}  // namespace

Result<Query> parseQuery(std::span<const std::string> arguments) {
    Query query;
    for (const std::string& argument : arguments) {
        Result<std::vector<std::string>> parts = splitArgument(argument);
        if (!parts) return parts.failure();
        if (parts->empty()) return Failure::because("a search term is empty");
        for (const std::string& part : *parts) {
            Result<Term> term = parseTerm(part);
            if (!term) return term.failure();
            query.terms.push_back(std::move(*term));
        }
    }
    // Each argument yields at least one term or a failure, so this is reached only when there are
    // no arguments.
    if (query.terms.empty()) return Failure::because("search needs at least one term");
    return query;
}

// A query without terms would match every entry, since all_of is true for an empty list;
// parseQuery does not return such a query.
bool matches(const Query& query, const Entry& entry) {
    const std::string foldedTitle = foldStored(entry.title);
    return std::all_of(query.terms.begin(), query.terms.end(),
                       [&](const Term& t) { return termMatches(t, entry, foldedTitle); });
}

}  // namespace korvanel::finding
