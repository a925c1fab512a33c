// The row list a statement fills (a cv_list_t of cv_malloc'ed rows), kept on
// the heap: cv_list_free frees the list record with its rows, so such a list
// must never live on the stack.
#ifndef CLIENTCORE_ROWLIST_H
#define CLIENTCORE_ROWLIST_H

#include <vector>

#include "cv_common.h"

namespace clientcore {

class RowList {
public:
    RowList() : list((cv_list_t *)cv_malloc(sizeof(cv_list_t)))
    {
        if (list)
            cv_list_init(list);
    }
    ~RowList()
    {
        if (list)
            cv_list_free(list);
    }
    RowList(const RowList &) = delete;
    RowList &operator=(const RowList &) = delete;

    // Copies of the rows, in list order.
    template <class T>
    std::vector<T> Rows()
    {
        std::vector<T> out;
        cv_list_iter_t it;
        for (T *r = (T *)cv_list_first(list, &it); r; r = (T *)cv_list_next(&it))
            out.push_back(*r);
        return out;
    }
    // The rows themselves, in list order; they live as long as this object.
    template <class T>
    std::vector<T *> RowPointers() const
    {
        std::vector<T *> out;
        cv_list_iter_t it;
        for (T *r = (T *)cv_list_first(list, &it); r; r = (T *)cv_list_next(&it))
            out.push_back(r);
        return out;
    }
    int Count() const { return list ? cv_list_count(list) : 0; }

    cv_list_t *list;
};

} // namespace clientcore

#endif
