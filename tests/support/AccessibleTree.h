#pragma once

// Walks a window's accessibility tree as a screen reader sees it (Qt's
// accessibility interface) and lists every control that takes the keyboard
// focus but has no accessible name.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

inline void CollectUnnamedFocusable(QAccessibleInterface *node, QStringList &unnamed, int depth = 0)
{
    if (!node || !node->isValid() || depth > 40)
        return;
    const QAccessible::State state = node->state();
    if (state.focusable && !state.invisible && !state.disabled && node->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject *object = node->object();
        const QString name = object ? object->objectName() : QString();
        unnamed << (name.isEmpty() ? QStringLiteral("(%1 of role %2)")
                                         .arg(object ? QLatin1String(object->metaObject()->className())
                                                     : QLatin1String("item"))
                                         .arg(int(node->role()))
                                   : name);
    }
    // Items of lists and tables are named by their text; their views are
    // what a user reaches with Tab.
    if (node->role() == QAccessible::Table || node->role() == QAccessible::Tree || node->role() == QAccessible::List)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        CollectUnnamedFocusable(node->child(i), unnamed, depth + 1);
}

// The focusable controls of window without an accessible name, by object
// name (class and role for one without).
inline QStringList UnnamedFocusableControls(QWidget *window)
{
    QStringList unnamed;
    CollectUnnamedFocusable(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

// How many focusable controls the walk met (so that a test knows it walked
// the real window).
inline int FocusableControlCount(QAccessibleInterface *node, int depth = 0)
{
    if (!node || !node->isValid() || depth > 40)
        return 0;
    int count = node->state().focusable && !node->state().invisible ? 1 : 0;
    if (node->role() == QAccessible::Table || node->role() == QAccessible::Tree || node->role() == QAccessible::List)
        return count;
    for (int i = 0; i < node->childCount(); ++i)
        count += FocusableControlCount(node->child(i), depth + 1);
    return count;
}

// The object names of the controls that Tab reaches, in order, starting with
// start: visible, enabled controls that take the focus by Tab, each once.
// Tab passes over a control that hands its focus on to another (the edit
// field inside a combo box hands it to the box).
inline QStringList TabOrder(QWidget *start, int most = 30)
{
    QStringList order;
    QWidget *widget = start;
    do {
        if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
            && !widget->focusProxy())
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start && order.size() < most);
    return order;
}
