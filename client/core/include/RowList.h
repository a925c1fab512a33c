// A cv_ list of database rows owned for one scope: the list reads of
// CMySQLConfig append to list, and every row is freed with the list.
#ifndef CLIENTCORE_ROWLIST_H
#define CLIENTCORE_ROWLIST_H

#include <vector>

#include "cv_common.h"

namespace clientcore {

template <class Row>
class RowList {
public:
    RowList() : list((cv_list_t *)cv_malloc(sizeof(cv_list_t))) {}
    ~RowList() { cv_list_free(list); }
    RowList(const RowList &) = delete;
    RowList &operator=(const RowList &) = delete;

    // The rows in list order; they live as long as this object.
    std::vector<Row *> Rows() const
    {
        std::vector<Row *> rows;
        cv_list_iter_t it;
        for (void *e = cv_list_first(list, &it); e; e = cv_list_next(&it))
            rows.push_back((Row *)e);
        return rows;
    }

    cv_list_t *list;
};

} // namespace clientcore

#endif
