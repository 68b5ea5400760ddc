#pragma once

#include "sandbox/firestore/document_store.h"

#include "google/firestore/v1/document.pb.h"

namespace sandbox::firestore {

// Stored documents straight into the gRPC messages, with no JSON text
// between: a Listen snapshot of thousands of documents is mostly this.
// Takes the stored (normalized) form only; throws std::runtime_error for
// a kind the wire has no field for.
void valueToProto(const Json &value, google::firestore::v1::Value *out);
// A document's stored fields text (StoredDocument::text) into its fields,
// as valueToProto writes each of them parsed; throws as valueToProto does.
void fieldsTextToProto(const QByteArray &text, google::protobuf::Map<std::string, google::firestore::v1::Value> *out);
// mask empty: every field.
void documentToProto(Services &s, const StoredDocument &doc, const QList<QStringList> &mask,
                     google::firestore::v1::Document *out);

} // namespace sandbox::firestore
