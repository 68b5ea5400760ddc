// Records written with their writers and read back with their readers through
// the Firestore client and the sandbox database, over real HTTP.

#include "core/models/apps/complaint_model.h"
#include "core/models/apps/driver_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/apps/warehouse_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"
#include "platform/auth/firebase_auth.h"
#include "platform/firestore/firestore.h"
#include "support/sandbox_fixture.h"
#include "support/task_runner.h"

#include "models_samples.h"

using namespace models_fixtures;
using platform::firestore::DocumentReference;
using platform::firestore::Firestore;
using testing_support::runTask;

namespace {

// Each test signs up a fresh account in the sandbox and opens a Firestore client that takes its
// tokens from that account.
class RecordsInDatabaseTest : public testing_support::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        auth = std::make_unique<platform::auth::FirebaseAuth>(apiKey(),
                                                               std::make_shared<platform::auth::MemoryTokenStore>());
        // runTask gives the task's result, so the account exists before the client is built.
        runTask(auth->signUp("empresa@example.com", "senha-forte-1"));
        db = std::make_unique<Firestore>(projectId(), Firestore::tokensFrom(*auth));
    }
    void TearDown() override {
        // The client is dropped before the account it takes tokens from, in the reverse of the
        // order SetUp used.
        db.reset();
        auth.reset();
        SandboxFixture::TearDown();
    }

    // Writes the fields at a path and reads the document back, so the result is what the database
    // holds rather than the local map.
    Document stored(const QString &path, const ValueMap &fields) {
        const DocumentReference ref = db->document(path);
        runTask(ref.set(fields));
        return runTask(ref.get());
    }
    // add picks a generated id, and the document is then fetched by that id so its fields come
    // from the database.
    Document added(const QString &collection, const ValueMap &fields) {
        const Document doc = runTask(db->collection(collection).add(fields));
        return runTask(db->document(collection + QLatin1Char('/') + doc.id).get());
    }

    std::unique_ptr<platform::auth::FirebaseAuth> auth;
    std::unique_ptr<Firestore> db;
};

// The company is stored under its own id, and the record read back must equal the one written.
TEST_F(RecordsInDatabaseTest, CompanyAndUser) {
    const CompanyModel c = sampleCompany();
    EXPECT_EQ(CompanyModel::fromDocument(stored("empresas/" + c.id, c.toMap())), c);

    UserModel u = c.responsavel;
    // A 60000-byte image ending in a zero byte checks that large binary survives HTTP.
    u.imagemPerfil = QByteArray(60000, '\x01') + QByteArray("\x00\xff", 2);
    const Document doc = added("usuarios", u.toMap());
    // The record's id is set from the generated document id before comparing.
    u.id = doc.id;
    EXPECT_EQ(UserModel::fromDocument(doc), u);
}

// The freight is added with an empty id. The stored "id" stays "", while the read record takes the
// generated document id.
TEST_F(RecordsInDatabaseTest, FreightWritesItsIdAndReadsTheDocumentId) {
    FreightModel f = sampleFreight();
    f.id = "";
    const Document doc = added("fretes", f.toMap());
    ASSERT_FALSE(doc.id.isEmpty());
    EXPECT_EQ(doc["id"], Value(""));
    FreightModel read = FreightModel::fromDocument(doc);
    EXPECT_EQ(read.id, doc.id);
    EXPECT_EQ(read.logoEmpresa, f.logoEmpresa);
    EXPECT_EQ(read.fotoCanhoto, f.fotoCanhoto);
    EXPECT_TRUE(doc["preco_frete"].isDouble());
    EXPECT_TRUE(doc["visualizacoes"].isInteger());

    // The driver's copy stores the document id.
    const Document copy = stored("motoristas/m1/fretes_em_andamento/" + doc.id, read.toMap());
    EXPECT_EQ(copy["id"], Value(doc.id));
    const FreightModel copied = FreightModel::fromDocument(copy);
    // As in the freight test, only the payment address is put back before the whole record is
    // compared.
    read.pagamento.customer.address = f.pagamento.customer.address;
    FreightModel expected = f;
    expected.id = doc.id;
    EXPECT_EQ(read, expected);
    // Reading the copy and reading the original give the same record.
    EXPECT_EQ(copied, FreightModel::fromDocument(doc));
}

// A payment as the back end stores it must come back from a read and a rewrite on the same path
// exactly as first stored.
TEST_F(RecordsInDatabaseTest, StoredPaymentSurvivesReadAndRewrite) {
    ValueMap fields = sampleFreight().toMap();
    fields.insert("pagamento", storedPayment());
    const Document first = stored("fretes/f-pago", fields);
    const FreightModel read = FreightModel::fromDocument(first);
    EXPECT_EQ(read.pagamento.freightId, "frete-1");
    const Document second = stored("fretes/f-pago", read.toMap());
    EXPECT_EQ(second["pagamento"], first["pagamento"]);
    EXPECT_EQ(second["pagamento"]["customer"]["address"]["line_1"], Value("12, Rua A, Centro, "));
}

// Each record is added to its collection, takes the generated id, and must read back equal to what
// was written.
TEST_F(RecordsInDatabaseTest, WarehouseComplaintNotificationChatMessage) {
    WarehouseModel w = WarehouseModel::newInstance();
    w.nome = "Galpão Norte";
    w.endereco = sampleAddress("80010-000", "Curitiba", -25.43, -49.27);
    Document doc = added("empresas/11222333000181/galpoes", w.toMap());
    w.id = doc.id;
    EXPECT_EQ(WarehouseModel::fromDocument(doc), w);

    ComplaintModel c = ComplaintModel::create();
    c.idFrete = "f1";
    c.descricao = "Avaria";
    c.abertoEm = at(2024, 6, 1, 9);
    c.status.novo = {true, at(2024, 6, 1, 9), ""};
    doc = added("administrativo/drovana/reclamacoes", c.toMap());
    c.id = doc.id;
    EXPECT_EQ(ComplaintModel::fromDocument(doc), c);

    NotificationModel n = NotificationModel::create();
    n.tipo = "mensagem";
    n.titulo = "Nova mensagem";
    n.enviadoEm = at(2024, 6, 1, 10);
    doc = added("motoristas/m1/notificacoes", n.toMap());
    n.id = doc.id;
    EXPECT_EQ(NotificationModel::fromDocument(doc), n);

    ChatModel chat = ChatModel::create();
    chat.idEmpresa = "11222333000181";
    chat.imagemPerfilMotorista = QByteArray("\x89PNG", 4);
    chat.ultimaMensagemEnviadaEm = at(2024, 6, 1, 10);
    doc = added("chats", chat.toMap());
    chat.id = doc.id;
    EXPECT_EQ(ChatModel::fromDocument(doc), chat);

    MessageModel m;
    m.mensagem = "Olá";
    m.empresa = {"11222333000181", "Araucária", "t1"};
    m.motorista = {"m1", "João", "t2"};
    m.enviado = true;
    m.enviadoEm = at(2024, 6, 1, 10, 1);
    doc = added("chats/" + chat.id + "/mensagens", m.toMap());
    // A message without an image is stored with an explicit null.
    EXPECT_TRUE(doc["imagem"].isNull());
    m.id = doc.id;
    EXPECT_EQ(MessageModel::fromDocument(doc), m);
}

TEST_F(RecordsInDatabaseTest, DriverDocumentReads) {
    // A document in the drivers' stored form reads: its id comes from the path, the CPF is
    // formatted, Base64 images are decoded and the year's seconds become a date-time.
    const DriverModel d = DriverModel::fromDocument(stored("motoristas/m1", driverMap()));
    EXPECT_EQ(d.id, "m1");
    EXPECT_EQ(d.cpf, "529.982.247-25");
    EXPECT_EQ(d.imagemPerfil, QByteArray("perfil"));
    EXPECT_EQ(d.veiculo.ano, QDateTime::fromSecsSinceEpoch(1262304000));
}

} // namespace
