/*
 * Compiles the where clause of a structuredQuery JSON into predicate closures and runs the query
 * over stored documents. compile turns field, unary and composite filters into Filter values; each
 * Filter carries its test, any inequality field, the paths it reads and top-level equalities.
 * ordersOf derives the sort orders from orderBy, that inequality field and a final __name__ order.
 * runStructuredQuery either walks one field's index until the window fills, or fetches candidates,
 * filters them and sorts them; it then applies cursors, offset, limit and projection in that
 * order. QueryMatcher reuses the same filter and orders to test one document without running the
 * query.
 */
#include "sandbox/firestore/query.h"

#include "sandbox/firestore/values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace sandbox::firestore {

namespace {

// Enums of the proto JSON mapping arrive as names or numbers.
QString enumName(const Json &v, std::initializer_list<const char *> names, const QString &where) {
    // A string is returned as the name without checking it against names; each caller rejects
    // names it does not support through its own known list.
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) {
        const int n = v.get<int>();
        // A number indexes names in order, so 5 in the field operator list gives "EQUAL";
        // negatives and numbers past the end fall through to the refusal.
        if (n >= 0 && n < int(names.size())) return QString::fromLatin1(*(names.begin() + n));
    }
    invalid(QStringLiteral("Invalid value at '%1' (enum)").arg(where));
}

// Index 0, OPERATOR_UNSPECIFIED, passes here and is refused by fieldFilter's known list.
QString fieldOp(const Json &v) {
    return enumName(v, {"OPERATOR_UNSPECIFIED", "LESS_THAN", "LESS_THAN_OR_EQUAL", "GREATER_THAN", "GREATER_THAN_OR_EQUAL",
                        "EQUAL", "NOT_EQUAL", "ARRAY_CONTAINS", "IN", "ARRAY_CONTAINS_ANY", "NOT_IN"},
                    QStringLiteral("structured_query.where.field_filter.op"));
}

QString unaryOp(const Json &v) {
    return enumName(v, {"OPERATOR_UNSPECIFIED", "?", "IS_NAN", "IS_NULL", "IS_NOT_NAN", "IS_NOT_NULL"},
                    QStringLiteral("structured_query.where.unary_filter.op"));
}

QString direction(const Json &v) {
    return enumName(v, {"DIRECTION_UNSPECIFIED", "ASCENDING", "DESCENDING"},
                    QStringLiteral("structured_query.order_by.direction"));
}

// The reference must be an object with a string fieldPath, whose text parseFieldPath splits into
// segments.
QStringList fieldRef(const Json &f) {
    if (!f.is_object() || !f.contains("fieldPath") || !f["fieldPath"].is_string())
        invalid(QStringLiteral("A filter or order needs field.fieldPath."));
    return parseFieldPath(QString::fromStdString(f["fieldPath"].get<std::string>()));
}

// Only the one-segment path __name__ is the document name; a nested segment of that name is an
// ordinary field.
bool isName(const QStringList &path) { return path.size() == 1 && path[0] == QLatin1String("__name__"); }

// The value a query sees at a path: __name__ is the document's reference.
std::optional<Json> valueAt(Services &s, const StoredDocument &d, const QStringList &path) {
    // The name is given as a referenceValue built from the full name, so name orders and cursors
    // compare against reference values.
    if (isName(path)) return Json{{"referenceValue", fullName(s, d.path).toStdString()}};
    const Json *v = findField(d.fields, path);
    // A missing field is nullopt, distinct from a stored nullValue: filters then fail and ordering
    // drops the document.
    if (!v) return std::nullopt;
    return *v;
}

// Non-arrays and arrays without a values member both yield the shared empty array, so callers can
// loop with no checks.
const Json &arrayValues(const Json &v) {
    static const Json empty = Json::array();
    if (!v.contains("arrayValue")) return empty;
    const Json &a = v["arrayValue"];
    return a.contains("values") ? a["values"] : empty;
}

struct Filter {
    // Returns whether the document matches.
    std::function<bool(const StoredDocument &)> test;
    // Set by range, NOT_EQUAL, NOT_IN and IS_NOT_* filters; ordersOf sorts by it first when
    // orderBy is empty.
    QStringList inequalityField; // set for range / != filters
    QList<QStringList> paths;    // every field the test reads
    // Top-level fields every match holds with the value: an index narrows by them.
    std::vector<std::pair<QString, Json>> equalities;
};

// Declared ahead because composite filters compile their parts recursively.
Filter compile(Services &s, const Json &where);

Filter fieldFilter(Services &s, const Json &f) {
    const QStringList path = fieldRef(f.value("field", Json()));
    const QString op = fieldOp(f.value("op", Json()));
    if (!f.contains("value")) invalid(QStringLiteral("A field filter needs a value."));
    const Json value = normalizeValue(f["value"], QStringLiteral("structured_query.where.field_filter.value"));
    const bool listOp = op == QLatin1String("IN") || op == QLatin1String("NOT_IN") || op == QLatin1String("ARRAY_CONTAINS_ANY");
    if (listOp && (arrayValues(value).empty() || !value.contains("arrayValue")))
        invalid(QStringLiteral("A non-empty array is required for '%1' filters.").arg(op));
    static const QStringList known = {"LESS_THAN", "LESS_THAN_OR_EQUAL", "GREATER_THAN", "GREATER_THAN_OR_EQUAL",
                                      "EQUAL", "NOT_EQUAL", "ARRAY_CONTAINS", "IN", "ARRAY_CONTAINS_ANY", "NOT_IN"};
    if (!known.contains(op)) invalid(QStringLiteral("Unsupported field filter operator %1.").arg(op));
    Filter out;
    if (op.startsWith(QLatin1String("LESS")) || op.startsWith(QLatin1String("GREATER")) || op == QLatin1String("NOT_EQUAL") ||
        op == QLatin1String("NOT_IN"))
        out.inequalityField = path;
    out.paths = {path};
    if (op == QLatin1String("EQUAL") && path.size() == 1 && !isName(path)) out.equalities.emplace_back(path[0], value);
    // The closure keeps a reference to s, so the Filter must not outlive it; path, op and value
    // are copied in.
    out.test = [&s, path, op, value](const StoredDocument &d) {
        const auto v = valueAt(s, d, path);
        if (!v) return false;
        if (op == QLatin1String("EQUAL")) return valuesEqual(*v, value);
        // Null and NaN fields fail NOT_EQUAL as well as equal ones, so a null field matches
        // neither EQUAL 3 nor NOT_EQUAL 3.
        if (op == QLatin1String("NOT_EQUAL")) return !v->contains("nullValue") && !isNaN(*v) && !valuesEqual(*v, value);
        if (op == QLatin1String("ARRAY_CONTAINS")) {
            for (const Json &e : arrayValues(*v))
                if (valuesEqual(e, value)) return true;
            return false;
        }
        if (op == QLatin1String("IN") || op == QLatin1String("NOT_IN")) {
            bool found = false;
            // IN compares the whole field value with each listed value, e.g. a field of 3 under IN
            // [1, 3] is found.
            for (const Json &e : arrayValues(value)) found = found || valuesEqual(*v, e);
            if (op == QLatin1String("IN")) return found;
            // Like NOT_EQUAL, NOT_IN also rejects null and NaN fields.
            return !found && !v->contains("nullValue") && !isNaN(*v);
        }
        // The field must itself be an array sharing an element with the list; a non-array field
        // yields no elements and no match.
        if (op == QLatin1String("ARRAY_CONTAINS_ANY")) {
            for (const Json &e : arrayValues(*v))
                for (const Json &w : arrayValues(value))
                    if (valuesEqual(e, w)) return true;
            return false;
        }
        // Range filters only compare values of the same kind.
        if (typeOrder(*v) != typeOrder(value) || isNaN(*v) || isNaN(value)) return false;
        const int c = compareValues(*v, value);
        if (op == QLatin1String("LESS_THAN")) return c < 0;
        if (op == QLatin1String("LESS_THAN_OR_EQUAL")) return c <= 0;
        if (op == QLatin1String("GREATER_THAN")) return c > 0;
        // Only GREATER_THAN_OR_EQUAL remains once the known list has been checked.
        return c >= 0;
    };
    return out;
}

Filter unaryFilter(Services &s, const Json &f) {
    const QStringList path = fieldRef(f.value("field", Json()));
    const QString op = unaryOp(f.value("op", Json()));
    static const QStringList known = {"IS_NAN", "IS_NULL", "IS_NOT_NAN", "IS_NOT_NULL"};
    if (!known.contains(op)) invalid(QStringLiteral("Unsupported unary filter operator %1.").arg(op));
    Filter out;
    // IS_NOT_NULL and IS_NOT_NAN count as inequalities; IS_NULL and IS_NAN do not.
    if (op.startsWith(QLatin1String("IS_NOT"))) out.inequalityField = path;
    out.paths = {path};
    out.test = [&s, path, op](const StoredDocument &d) {
        const auto v = valueAt(s, d, path);
        // A missing field fails every unary operator, IS_NULL included.
        if (!v) return false;
        const bool isNull = v->contains("nullValue");
        if (op == QLatin1String("IS_NULL")) return isNull;
        if (op == QLatin1String("IS_NOT_NULL")) return !isNull;
        if (op == QLatin1String("IS_NAN")) return isNaN(*v);
        // IS_NOT_NAN also rejects null, so a null field passes IS_NULL and IS_NOT_NAN fails.
        return !isNaN(*v) && !isNull;
    };
    return out;
}

Filter compile(Services &s, const Json &where) {
    // The object's single key names the filter kind; {} or an object with two keys is refused.
    if (!where.is_object() || where.size() != 1) invalid(QStringLiteral("A filter holds exactly one of its kinds."));
    const std::string kind = where.begin().key();
    const Json &f = where.begin().value();
    if (kind == "fieldFilter") return fieldFilter(s, f);
    if (kind == "unaryFilter") return unaryFilter(s, f);
    if (kind != "compositeFilter") invalid(QStringLiteral("Invalid JSON payload received. Unknown name \"%1\".").arg(QString::fromStdString(kind)));
    const QString op = enumName(f.value("op", Json()), {"OPERATOR_UNSPECIFIED", "AND", "OR"},
                                QStringLiteral("structured_query.where.composite_filter.op"));
    if (op != QLatin1String("AND") && op != QLatin1String("OR")) invalid(QStringLiteral("Unsupported composite filter operator %1.").arg(op));
    std::vector<Filter> parts;
    // Parts compile recursively, so nesting follows the JSON; a missing filters list gives no
    // parts and is refused next.
    for (const Json &sub : f.value("filters", Json::array())) parts.push_back(compile(s, sub));
    if (parts.empty()) invalid(QStringLiteral("A composite filter needs at least one filter."));
    Filter out;
    const bool all = op == QLatin1String("AND");
    for (const Filter &p : parts) {
        // With several inequality parts, the last one's field is kept.
        if (!p.inequalityField.isEmpty()) out.inequalityField = p.inequalityField;
        out.paths += p.paths;
        // Equalities merge only under AND; under OR a match need not hold any single one of them.
        if (all) out.equalities.insert(out.equalities.end(), p.equalities.begin(), p.equalities.end());
    }
    // AND stops at the first failing part with false, and OR stops at the first passing part with
    // true; e.g. OR over parts giving false then true returns true at the second part.
    out.test = [parts, all](const StoredDocument &d) {
        for (const Filter &p : parts)
            if (p.test(d) != all) return !all;
        return all;
    };
    return out;
}

struct Order {
    QStringList path;
    bool descending = false;
};

// A cursor position compared with a document under the orders.
int compareToCursor(Services &s, const StoredDocument &d, const std::vector<Order> &orders, const Json &values) {
    // Only as many orders as the cursor has values are compared, so a one-value cursor under (a,
    // __name__) decides on a alone and otherwise returns 0.
    for (size_t i = 0; i < orders.size() && i < values.size(); ++i) {
        const auto v = valueAt(s, d, orders[i].path);
        Json cursor = normalizeValue(values[i], QStringLiteral("structured_query.cursor.values"));
        // A string cursor value under __name__ is read as a document path and turned into a full
        // reference to match valueAt.
        if (isName(orders[i].path) && cursor.contains("stringValue")) {
            cursor = Json{{"referenceValue", fullName(s, QString::fromStdString(cursor["stringValue"].get<std::string>())).toStdString()}};
        }
        // This relies on every ordered field being present in d, as it is for the documents
        // collected in ordered.
        int c = compareValues(*v, cursor);
        // After negation, a positive result means the document lies after the cursor in query
        // order.
        if (orders[i].descending) c = -c;
        if (c != 0) return c;
    }
    return 0;
}

// The orders a query sorts by: those asked, the inequality field when none
// is, and the document name last.
std::vector<Order> ordersOf(const Json &q, const QStringList &inequality) {
    std::vector<Order> orders;
    for (const Json &o : q.value("orderBy", Json::array())) {
        Order order;
        order.path = fieldRef(o.value("field", Json()));
        // A missing direction means ascending.
        order.descending = o.contains("direction") && direction(o["direction"]) == QLatin1String("DESCENDING");
        orders.push_back(order);
    }
    // The service orders by the inequality field first when no order is given.
    if (orders.empty() && !inequality.isEmpty()) orders.push_back({inequality, false});
    const bool hasNameOrder = std::any_of(orders.begin(), orders.end(), [](const Order &o) { return isName(o.path); });
    // The name tie-breaker takes the last order's direction: orderBy a DESC gives (a DESC,
    // __name__ DESC), and no orders at all give __name__ ascending alone.
    if (!hasNameOrder) orders.push_back({{QStringLiteral("__name__")}, !orders.empty() && orders.back().descending});
    return orders;
}

} // namespace

// Compiles the filter as runStructuredQuery does and keeps the path of every order, including the
// added __name__ order; s must outlive the matcher.
QueryMatcher::QueryMatcher(Services &s, const Json &q) : m_s(&s) {
    if (!q.is_object()) invalid(QStringLiteral("structuredQuery must be an object."));
    QStringList inequality;
    // A null where counts as no filter, matching runStructuredQuery.
    if (q.contains("where") && !q["where"].is_null()) {
        Filter filter = compile(s, q["where"]);
        m_filter = std::move(filter.test);
        inequality = filter.inequalityField;
    }
    for (const Order &o : ordersOf(q, inequality)) m_ordered.push_back(o.path);
    const auto set = [&q](const char *key) { return q.contains(key) && !q[key].is_null(); };
    // An integer offset of 0 does not window the query, but the text "0" does, because only
    // integer offsets are checked for zero.
    m_windowed = set("limit") || set("startAt") || set("endAt") ||
                 (set("offset") && !(q["offset"].is_number_integer() && q["offset"].get<long long>() == 0));
}

bool QueryMatcher::matches(const StoredDocument &d) const {
    // An empty m_filter passes every document.
    if (m_filter && !m_filter(d)) return false;
    // A document without an ordered field is left out, as the service does.
    for (const QStringList &path : m_ordered)
        if (!valueAt(*m_s, d, path)) return false;
    return true;
}

std::vector<StoredDocument> runStructuredQuery(Services &s, const QString &parent, const Json &q,
                                               QList<QStringList> *projection, bool asText) {
    if (!q.is_object()) invalid(QStringLiteral("structuredQuery must be an object."));
    const Json from = q.value("from", Json::array());
    // from must hold exactly one object naming a collectionId; allDescendants defaults to false.
    if (!from.is_array() || from.size() != 1 || !from[0].is_object() || !from[0].contains("collectionId"))
        invalid(QStringLiteral("A query needs exactly one collection in \"from\"."));
    const QString collectionId = QString::fromStdString(from[0]["collectionId"].get<std::string>());
    const bool descendants = from[0].value("allDescendants", false);

    std::optional<Filter> filter;
    if (q.contains("where") && !q["where"].is_null()) filter = compile(s, q["where"]);
    // The orders are known before fetching, because text parsing and the index walk both depend on
    // them.
    const std::vector<Order> orders = ordersOf(q, filter ? filter->inequalityField : QStringList());

    // An int32 of the JSON mapping: a whole number, or its decimal text.
    const auto intOf = [](const Json &v, const char *name) -> long long {
        bool ok = false;
        long long n = 0;
        if (v.is_number_integer()) {
            // Unsigned values above 2147483647 are refused before conversion; signed ones meet the
            // range test below.
            ok = !v.is_number_unsigned() || v.get<unsigned long long>() <= 0x7fffffffULL;
            n = ok ? v.get<long long>() : 0;
        } else if (v.is_number_float()) {
            const double d = v.get<double>();
            // A float counts only when whole and within range: 10.0 gives 10, and 10.5 is refused.
            ok = d == std::floor(d) && std::fabs(d) <= 2147483647.0;
            n = ok ? (long long)d : 0;
        } else if (v.is_string()) {
            // Strings go through toInt, so "25" gives 25 and "25x" is refused.
            n = QString::fromStdString(v.get<std::string>()).toInt(&ok);
        }
        if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            invalid(QStringLiteral("Invalid value at 'structured_query.%1' (TYPE_INT32), %2")
                        .arg(QString::fromLatin1(name), QString::fromStdString(v.dump()).left(100)));
        return n;
    };
    // An absent offset is 0.
    const long long offset = q.contains("offset") ? intOf(q["offset"], "offset") : 0;
    if (offset < 0) invalid(QStringLiteral("offset must be >= 0."));
    std::optional<long long> limit;
    if (q.contains("limit") && !q["limit"].is_null()) {
        limit = intOf(q["limit"], "limit");
        if (*limit < 0) invalid(QStringLiteral("limit must be >= 0."));
    }
    // Only object values count as cursors; any other value is ignored.
    const auto hasCursor = [&q](const char *key) { return q.contains(key) && q[key].is_object(); };
    // Projection applies only when the caller passes an output list and select is an object.
    const bool projected = projection && q.contains("select") && q["select"].is_object();

    // Of documents handed over as text, only the top-level fields the
    // filter and the orders read are parsed.
    std::optional<AsText> text;
    if (asText && !projected) {
        text.emplace();
        QList<QStringList> read = filter ? filter->paths : QList<QStringList>();
        for (const Order &o : orders) read.append(o.path);
        for (const QStringList &path : read)
            if (!isName(path) && !text->parsed.contains(path.first())) text->parsed.append(path.first());
    }

    std::vector<StoredDocument> ordered;
    // A window ordered by one top-level field walks that field's index and
    // stops once the window is full (the numbering's largest number is one
    // document however long the history). Documents without the field are
    // not in the index, as the service leaves them out.
    const bool byOneField = orders.size() == 2 && orders[0].path.size() == 1 && !isName(orders[0].path) &&
                            orders[1].descending == orders[0].descending;
    // visitInFieldOrder runs only when the earlier conditions hold, and the fallback below runs
    // whenever it returns false.
    const bool walked = limit && !descendants && byOneField && !hasCursor("startAt") && !hasCursor("endAt") &&
                        visitInFieldOrder(s, parent, collectionId, orders[0].path[0], orders[0].descending,
                                          [&](StoredDocument &&d) {
                                              // Returning true skips a non-matching document and
                                              // keeps walking.
                                              if (filter && !filter->test(d)) return true;
                                              ordered.push_back(std::move(d));
                                              // The walk stops once offset plus limit matches are
                                              // held, e.g. offset 2 and limit 3 stop after five;
                                              // the offset is cut off below.
                                              return (long long)ordered.size() < offset + *limit;
                                          }, text);
    if (!walked) {
        std::vector<StoredDocument> docs;
        if (descendants) {
            docs = listDescendants(s, parent, collectionId);
        } else {
            // Only the candidates an equality's index gives, and of a
            // projected query only the fields it reads: the cost follows
            // the matches and their asked fields, not the whole collection.
            std::optional<FieldKey> equal;
            // The first equality value that has an order key and is not NaN picks the index entry;
            // the other equalities still apply through the test.
            if (filter)
                for (const auto &[field, value] : filter->equalities)
                    if (const std::optional<QByteArray> key = isNaN(value) ? std::nullopt : orderKey(value)) {
                        equal = FieldKey{field, *key};
                        break;
                    }
            std::optional<QStringList> only;
            if (projected) {
                // The filter and order paths are read too, so the test and the sort still see
                // their fields in a projected document.
                QList<QStringList> read = filter ? filter->paths : QList<QStringList>();
                for (const Json &f : q["select"].value("fields", Json::array())) read.append(fieldRef(f));
                for (const Order &o : orders) read.append(o.path);
                only.emplace();
                for (const QStringList &path : read)
                    if (!isName(path) && !only->contains(path.first())) only->append(path.first());
            }
            docs = findInCollection(s, parent, collectionId, equal, only, text);
        }
        // A document without an ordered field is left out, as the service does.
        for (auto &d : docs) {
            if (filter && !filter->test(d)) continue;
            bool ok = true;
            // Every order path must be present, including the inequality field added by ordersOf.
            for (const Order &o : orders) ok = ok && valueAt(s, d, o.path).has_value();
            if (ok) ordered.push_back(std::move(d));
        }
        // One collection comes in id order, which is the order of its names.
        if (!descendants && orders.size() == 1 && isName(orders[0].path)) {
            // A name-only descending order only needs the id order reversed.
            if (orders[0].descending) std::reverse(ordered.begin(), ordered.end());
        } else {
            // A stable sort keeps fetch order among ties; dereferencing valueAt relies on the
            // presence check above.
            std::stable_sort(ordered.begin(), ordered.end(), [&](const StoredDocument &a, const StoredDocument &b) {
                for (const Order &o : orders) {
                    int c = compareValues(*valueAt(s, a, o.path), *valueAt(s, b, o.path));
                    if (o.descending) c = -c;
                    if (c != 0) return c < 0;
                }
                return false;
            });
        }
    }

    // Each cursor rebuilds ordered from the documents it keeps; startAt is applied before endAt.
    const auto applyCursor = [&](const char *key, bool isStart) {
        if (!hasCursor(key)) return;
        const Json values = q[key].value("values", Json::array());
        const bool before = q[key].value("before", false);
        std::vector<StoredDocument> kept;
        for (auto &d : ordered) {
            const int c = compareToCursor(s, d, orders, values);
            // startAt(before=true) keeps the cursor's own position; endAt(before=false) keeps it too.
            const bool keep = isStart ? (c > 0 || (c == 0 && before)) : (c < 0 || (c == 0 && !before));
            if (keep) kept.push_back(std::move(d));
        }
        ordered = std::move(kept);
    };
    applyCursor("startAt", true);
    applyCursor("endAt", false);

    // The offset is clamped to the size, so an offset past the end leaves no documents.
    if (offset > 0) ordered.erase(ordered.begin(), ordered.begin() + std::min<long long>(offset, ordered.size()));
    // A limit of 0 leaves no documents; no limit keeps all of them.
    if (limit && size_t(*limit) < ordered.size()) ordered.resize(size_t(*limit));

    if (projected) {
        // Selected paths are appended to the caller's list; __name__ is left out because it comes
        // from the path.
        for (const Json &f : q["select"].value("fields", Json::array())) {
            const QStringList p = fieldRef(f);
            if (!isName(p)) projection->append(p);
        }
        // A projection of only __name__ gives documents without fields.
        if (projection->isEmpty()) projection->append({QStringLiteral("__name__")});
    }
    return ordered;
}

} // namespace sandbox::firestore
