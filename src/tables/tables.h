#pragma once
// The settings tables: the only way into the settings cells.
//
// Every defined cell has a type and a read-only flag (the table structure, built by Init) and
// a current value in a memory cache in front of the cell store (package db). Typed reads and
// writes are checked against the structure; plain writes refuse read-only cells; a get
// delegate replaces a cell's content by a function evaluated at each read; set delegates are
// told every write.
//
// The handles below carry no state of their own: they all reach the one package-wide set of
// maps, so any handle sees the same cells and handles are copied freely. Nothing is locked:
// Init runs on the start-up thread before any other user, and afterwards callers serialise
// their reads and writes (the utility runs on one thread). Delegates run synchronously on the
// thread of the read or write that triggers them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "db/cell_store.h"
#include "kxtypes/tables/tables.h"
#include "platform/error.h"

namespace tables {

using kxtypes::tables::TableAddr;
using kxtypes::tables::ValueType;

// The read side (Getters).
//
// Reads: GetTableData checks a typed request against the structure ("Unknown cell address",
// "Bad table cell type"), then returns the get delegate's result when there is one, else the
// cached content, else the stored one ("Value type %d != stored value type %d" when the store
// holds another type; a cell neither cached nor stored has stored type 0). The typed getters
// give the zero value with every error, and refuse with "Bad table cell type" a get delegate
// that returned another type than the cell's.
class tableGetter : public kxtypes::tables::Getters {
 public:
  bool GetBool(TableAddr ta) const override;
  platform::Result<ValueType> GetCellType(TableAddr ta) const override;
  platform::Result<std::string> GetString(TableAddr ta) const override;
  kxtypes::tables::TableAddresses GetTableAddresses(TableAddr filter) const override;
  platform::Result<kxtypes::tables::TableData> GetTableData(TableAddr ta,
                                                            ValueType inValueType) const override;
  platform::Result<platform::OffsetTime> GetTime(TableAddr ta) const override;
  platform::Result<std::uint16_t> GetUint16(TableAddr ta) const override;
  platform::Result<std::uint32_t> GetUint32(TableAddr ta) const override;
  platform::Result<std::uint8_t> GetUint8(TableAddr ta) const override;
  void RegisterGetDelegate(TableAddr ta, kxtypes::tables::GetFunc f) const override;
  void RegisterSetDelegate(TableAddr ta, kxtypes::tables::SetFunc f) const override;
};

// One cell of a write of several: its address, its byte form and its type. With `remove` the
// cell's stored file is removed instead and the cell goes back to what it had before it was
// ever written: its legacy stored value, else its initial value (`value` is not used; the
// type must still be the cell's).
struct CellWrite {
  TableAddr ta;
  std::vector<std::uint8_t> value;
  ValueType valueType;
  bool remove = false;
};

// The write side. `value` is the byte form of `valueType`; bytes beyond the type's width are
// ignored, fewer fail ("short table value: ...") and change nothing.
//
// A write checks the type against the structure, persists the cell (db::UpsertTable), then
// replaces the cached content and calls the cell's set delegates in registration order. When
// persisting fails the error is returned, but the cache holds the new value and the
// delegates have been called: the running register goes on with it, though it may not
// survive a restart (the store has logged the failure and set the fatal mode). A refused
// check changes nothing and calls no delegate.
class tableSetter {
 public:
  // Refuses read-only cells ("Cell readonly").
  platform::Status SetTableData(TableAddr ta, std::span<const std::uint8_t> value,
                                ValueType valueType) const;
  // Writes read-only cells too (fields 2, 10 and 16 of table 100, for example).
  platform::Status SetROTableData(TableAddr ta, std::span<const std::uint8_t> value,
                                  ValueType valueType) const;
  // Writes every cell of `writes` (read-only ones too) as one unit (db::UpsertTables): each is
  // checked first, and one refused ("<table>/<row>/<field>: <reason>; ни одна ячейка не изменена")
  // writes none; when
  // persisting fails nothing is cached and no delegate is called, as the store holds every
  // cell as before. Otherwise the cache takes every value and each cell's set delegates are
  // called, in the order of `writes`. The side files of `files` are written within the same
  // unit (see db::UpsertTables).
  platform::Status SetROTablesData(std::span<const CellWrite> writes,
                                   std::span<const db::SideFile> files = {}) const;
};

// Both sides.
class tableGetterSetter : public tableGetter, public tableSetter {};

// Defines every settings table: builds the structure from the definition list (fixed
// definitions, cashiers, units of measure), drops the set delegates of every defined cell,
// and gives each cell its stored value when the store holds one of the cell's type, else its
// initial value, which goes into the cache only (it is never persisted). The store is read
// once (one listing of the cell directory, one query of the legacy table). Configuration
// values (printer, super-administrator password, serial number record) are taken as they are
// now. Logs "Инициализация таблиц"; reports nothing. Call after db::Init; may be called again,
// which keeps the cached values.
void Init();

// For tests, which run many Inits in one process: forgets the structure, every cached value
// and every delegate, as before the first Init, so that the next Init reads the store afresh.
void ResetForTests();

}  // namespace tables
