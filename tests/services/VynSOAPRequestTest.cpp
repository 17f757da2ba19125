/*
 * Drives the update request against a stub server on this machine and checks three things: the
 * code it reports, the fields it offers afterwards and the exact bytes it sent. Every case first
 * takes fresh store names, writes the service address and, where needed, a proxy into the stores,
 * and only then constructs the request, so the settings are in place before it can read them.
 * runRequest turns the finished signal into a code, and expectDesignedRequest judges what the stub
 * received. Where nothing may be sent to the service, the stub's connection count must stay at
 * zero.
 */
#include "FrameworkScopeStore.h"
#include "ProxyPassword.h"
#include "SoapStub.h"
#include "UpdateTestSupport.h"
#include "VynSOAPRequest.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

#include <tinyxml.h>

namespace {

using updatetest::kAccessKey;
using updatetest::kServicePath;

const char kProductId[] = "VMX-200";
const char kNamespace[] = VELMOR_UPDATE_SERVICE_NAMESPACE;

// Time-outs: short where none is to come, long enough for a loaded machine elsewhere.
constexpr int kSilenceTimeoutMs = 300;
// Also the base of the wait in runRequest, which must outlast the request's own time-out.
constexpr int kAnswerTimeoutMs = 5000;

// Sends one request and returns its code (-1 when none came).
int runRequest(VynSOAPRequest& request) {
    // The spy has to be connected before the request starts. wait() counts only signals that
    // arrive while it runs, so a signal emitted inside versionRequest itself would end as -1: the
    // answer is expected through the event loop, even for an address that is refused at once.
    QSignalSpy finished(&request, &VynSOAPRequest::finishedVersionRequest);
    request.versionRequest(kAccessKey, kProductId);
    // Two seconds more than the longest time-out given to a request here, so a time-out is seen as
    // the request's own code and not as -1.
    if (!finished.wait(kAnswerTimeoutMs + 2000))
        return -1;
    // Here the time running out is the good outcome: wait() returns true only if another signal
    // comes within 50 ms.
    EXPECT_FALSE(finished.wait(50)) << "a second signal";
    // The first argument of the signal is the code. With a second signal the count is 2 and the
    // result is -1, so the caller's comparison fails too.
    return finished.count() == 1 ? finished.first().first().toInt() : -1;
}

// What the service must receive: POST to the configured path with the designed headers and the
// nine body lines, each ending in a line feed; TinyXML reads the body as well.
void expectDesignedRequest(const SoapStub::Received& got, const QByteArray& target) {
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, target);
    EXPECT_EQ(got.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(got.header("SOAPAction"), QByteArray(kNamespace) + "/GetProductData");

    // Nine lines that each end in a line feed split into ten parts, the last one empty; a missing
    // final line feed would give nine.
    const QList<QByteArray> lines = got.body.split('\n');
    // Guards the fixed indexes below. ASSERT leaves only this function, so the calling test
    // carries on after a failure here.
    ASSERT_EQ(lines.size(), 10) << got.body.constData();
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(lines[0], R"(<?xml version="1.0" encoding="utf-8"?>)");
    EXPECT_EQ(lines[1], R"(<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                        R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
                        R"(xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">)");
    EXPECT_EQ(lines[2], "<soap:Body>");
    EXPECT_EQ(lines[3], "<GetProductData xmlns=\"" + QByteArray(kNamespace) + "\">");
    EXPECT_EQ(lines[4], "<key>" + QByteArray(kAccessKey) + "</key>");
    EXPECT_EQ(lines[5], "<proId>" + QByteArray(kProductId) + "</proId>");
    EXPECT_EQ(lines[6], "</GetProductData>");
    EXPECT_EQ(lines[7], "</soap:Body>");
    EXPECT_EQ(lines[8], "</soap:Envelope>");

    // The comparisons above fix the bytes; parsing shows that they also form a well-formed
    // document with the elements nested as meant.
    TiXmlDocument document;
    document.Parse(got.body.constData(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    const TiXmlElement* envelope = document.RootElement();
    ASSERT_NE(envelope, nullptr);
    EXPECT_STREQ(envelope->Value(), "soap:Envelope");
    EXPECT_STREQ(envelope->Attribute("xmlns:soap"), "http://schemas.xmlsoap.org/soap/envelope/");
    // The handle passes a null on from step to step, so a missing Body or GetProductData ends as
    // one null, caught by the next check. It takes a non-const pointer, hence the cast; nothing is
    // changed through it.
    const TiXmlElement* operation =
        TiXmlHandle(const_cast<TiXmlElement*>(envelope)).FirstChild("soap:Body")
            .FirstChild("GetProductData").ToElement();
    ASSERT_NE(operation, nullptr);
    EXPECT_STREQ(operation->Attribute("xmlns"), kNamespace);
    ASSERT_NE(operation->FirstChildElement("key"), nullptr);
    EXPECT_STREQ(operation->FirstChildElement("key")->GetText(), kAccessKey);
    ASSERT_NE(operation->FirstChildElement("proId"), nullptr);
    EXPECT_STREQ(operation->FirstChildElement("proId")->GetText(), kProductId);
}

TEST(VynSOAPRequest, AnswersOfTheServiceGiveTheirCodeAndFields) {
    // Announces 4000 bytes but ends within a tag after far fewer. The request may report the
    // broken transfer (9) or the unreadable text (2), so the table accepts both.
    const QByteArray cutShort =
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 4000\r\n"
        "Connection: close\r\n\r\n<?xml version=\"1.0\"?><soap:Envelope><soap:Body>"
        "<GetProductDataResult><ProVers";
    // `codes` lists every code accepted for the answer. The version and name are what the request
    // must offer afterwards: "2.1.0 beta" is cut to "2.1.0", a leading blank stays, and an answer
    // without a version still counts as read with code 0. Whenever the code is not 0, both must be
    // empty.
    const struct Case {
        const char* name;
        QByteArray answer;
        QList<int> codes;
        QString version;
        QString fileName;
    } cases[] = {
        {"newer", SoapStub::productData("2.1.0", "Velmorix-2.1.0.tar.gz"), {0}, "2.1.0",
         "Velmorix-2.1.0.tar.gz"},
        {"with a word", SoapStub::productData("2.1.0 beta", "b.tar.gz"), {0}, "2.1.0", "b.tar.gz"},
        {"leading blank", SoapStub::productData(" 2.1.0", "c.tar.gz"), {0}, " 2.1.0", "c.tar.gz"},
        {"two digits", SoapStub::productData("1.10", "d.tar.gz"), {0}, "1.10", "d.tar.gz"},
        {"no version", SoapStub::productData(QString(), "e.tar.gz"), {0}, "", "e.tar.gz"},
        {"markup in the name", SoapStub::productData("2.1.0", "a\"><b>x"), {0}, "2.1.0",
         "a\"><b>x"},
        {"html page", SoapStub::http(200, "OK", "text/html", "<html><body>Down</body></html>"),
         {2}, "", ""},
        {"not xml", SoapStub::http(200, "OK", "text/plain", "GetProductDataResult"), {2}, "", ""},
        {"server error", SoapStub::http(500, "Internal Server Error", "text/xml", "<fault/>"), {9},
         "", ""},
        {"cut short", cutShort, {2, 9}, "", ""},
        {"several MB", SoapStub::http(200, "OK", "text/plain", QByteArray(3 << 20, 'x')), {2, 9},
         "", ""},
        {"silence", QByteArray(), {8}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpdateStoreNames names = updatetest::freshNames();
        SoapStub stub({c.answer});
        updatetest::setServiceUrl(names, stub.url(kServicePath).toString());
        // The empty answer is the only one meant to run into the time-out, so it alone gets the
        // short one.
        VynSOAPRequest request(names, c.answer.isEmpty() ? kSilenceTimeoutMs : kAnswerTimeoutMs);
        EXPECT_FALSE(request.proxyEnabled());
        // The -1 of a missing or doubled signal is in no list, so it fails here as well.
        EXPECT_TRUE(c.codes.contains(runRequest(request)));
        EXPECT_EQ(request.latestVersion(), c.version);
        EXPECT_EQ(request.fileName(), c.fileName);
        // Exactly one request per case, with no retry after an error; the check also protects
        // first() from an empty list.
        ASSERT_EQ(stub.received().size(), 1);
        expectDesignedRequest(stub.received().first(), kServicePath);
    }
}

// No address at all is told apart from one that cannot be used; neither sends anything.
TEST(VynSOAPRequest, WithoutAUsableServiceNothingIsSent) {
    // The stub holds a good answer, so a request that did get through would show up as code 0 as
    // well as in the connection count.
    SoapStub stub({SoapStub::productData("2.1.0", "f")});
    const QString port = QString::number(stub.port());
    // In order: no address, no scheme, a scheme other than HTTP, no host, and a percent sign
    // without two hex digits after it. Those with a host name the stub's port, so an attempt over
    // any of them would be counted.
    const struct Case {
        QString address;
        int code;
    } cases[] = {{QString(), VynSOAPRequest::NoService},
                 {"127.0.0.1:" + port, VynSOAPRequest::Failed},
                 {"ftp://127.0.0.1:" + port + "/x", VynSOAPRequest::Failed},
                 {"http:///ws", VynSOAPRequest::Failed},
                 {"http://127.0.0.1:" + port + "/a b%zz", VynSOAPRequest::Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const UpdateStoreNames names = updatetest::freshNames();
        updatetest::setServiceUrl(names, c.address);
        if (c.address.isEmpty() && !VynSOAPRequest::serviceAddress(names).isEmpty())
            continue; // this build names a default service
        // An unusable address is handed back just as it was stored; it is refused only when the
        // request is made.
        EXPECT_EQ(VynSOAPRequest::serviceAddress(names), c.address);
        VynSOAPRequest request(names, kAnswerTimeoutMs);
        EXPECT_EQ(runRequest(request), c.code);
    }
    // Checked after the loop, so it covers all the cases together.
    EXPECT_EQ(stub.connections(), 0);
}

// A well-formed address with nobody listening ends in the same code as an address that cannot be
// used.
TEST(VynSOAPRequest, AClosedPortFails) {
    const UpdateStoreNames names = updatetest::freshNames();
    updatetest::setServiceUrl(
        names, QStringLiteral("http://127.0.0.1:%1/ws").arg(SoapStub::closedPort()));
    VynSOAPRequest request(names, kAnswerTimeoutMs);
    EXPECT_EQ(runRequest(request), VynSOAPRequest::Failed);
}

// Stores a proxy on 127.0.0.1 in the framework-scope store of `names`.
void storeProxy(const UpdateStoreNames& names, const QString& type, const QString& port,
                bool login = false) {
    // The proxy settings go into the framework-scope store, while setServiceUrl writes to the
    // product's store; a test that needs both has to fill both.
    const auto store = openFrameworkScopeStore(names.vendor, names.prefDomain);
    store->setValue("puseproxy", true);
    store->setValue("phost", "127.0.0.1");
    store->setValue("pport", port);
    store->setValue("ptype", type);
    // User and password are stored even when the login is off, so that a test can see them being
    // ignored.
    store->setValue("plogin", login);
    store->setValue("puser", "u");
    store->setValue("ppassword", scrambleProxyPassword(updatetest::password()));
    ASSERT_TRUE(syncFrameworkScopeStore(*store));
}

// Only the exact text "SOCKS5" selects SOCKS; "socks5" and an empty type both give an HTTP proxy.
// A port must be a number of at most 65535, so 70000, "abc" and an empty text make the proxy
// unusable.
TEST(VynSOAPRequest, ReadsTheStoredProxy) {
    const struct Case {
        const char* type;
        const char* port;
        QNetworkProxy::ProxyType expectedType;
        int expectedPort;  // -1: the proxy is unusable and the request fails at once
    } cases[] = {
        {"SOCKS5", "1080", QNetworkProxy::Socks5Proxy, 1080},
        {"HTTP", "3128", QNetworkProxy::HttpProxy, 3128},
        {"socks5", "3128", QNetworkProxy::HttpProxy, 3128},
        {"", "3128", QNetworkProxy::HttpProxy, 3128},
        {"HTTP", "65535", QNetworkProxy::HttpProxy, 65535},
        {"HTTP", "70000", QNetworkProxy::HttpProxy, -1},
        {"HTTP", "abc", QNetworkProxy::HttpProxy, -1},
        {"HTTP", "", QNetworkProxy::HttpProxy, -1},
    };
    // Reached only if a request went round its unusable proxy directly to the service, which the
    // count at the end rules out.
    SoapStub service({SoapStub::productData("2.1.0", "f")});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ":" + c.port);
        const UpdateStoreNames names = updatetest::freshNames();
        updatetest::setServiceUrl(names, service.url(kServicePath).toString());
        storeProxy(names, c.type, c.port);
        VynSOAPRequest request(names, kAnswerTimeoutMs);
        // The proxy counts as enabled even when its port is unusable, so the request has to fail
        // and not connect directly.
        EXPECT_TRUE(request.proxyEnabled());
        EXPECT_EQ(request.proxy().type(), c.expectedType);
        EXPECT_EQ(request.proxy().hostName(), "127.0.0.1");
        EXPECT_TRUE(request.proxy().user().isEmpty());
        // Usable ports are only compared, as the test runs no proxy on them; a request is sent
        // just for the unusable ones.
        if (c.expectedPort >= 0)
            EXPECT_EQ(request.proxy().port(), c.expectedPort);
        else
            EXPECT_EQ(runRequest(request), VynSOAPRequest::Failed);
    }
    EXPECT_EQ(service.connections(), 0);
}

// The stub plays an HTTP proxy that wants a login: the first attempt without credentials gets
// 407, the second carries the stored login and the service's absolute address.
TEST(VynSOAPRequest, GoesThroughTheProxyWithTheStoredLogin) {
    // The answers are meant to be used in this order, one for each attempt.
    SoapStub proxy({SoapStub::proxyAuthenticationRequired(),
                    SoapStub::productData("2.1.0", "Velmorix-2.1.0.tar.gz")});
    const UpdateStoreNames names = updatetest::freshNames();
    // Nothing listens there; only the proxy may be reached.
    const QByteArray service = "http://127.0.0.1:" + QByteArray::number(SoapStub::closedPort()) +
                               kServicePath;
    updatetest::setServiceUrl(names, service);
    storeProxy(names, "HTTP", QString::number(proxy.port()), true);

    VynSOAPRequest request(names, kAnswerTimeoutMs);
    // Comparing inside EXPECT_TRUE keeps the values out of the failure message; EXPECT_EQ would
    // print the password.
    EXPECT_TRUE(request.proxy().user() == "u");
    EXPECT_TRUE(request.proxy().password() == updatetest::password());
    EXPECT_EQ(runRequest(request), VynSOAPRequest::ReplyRead);
    EXPECT_EQ(request.latestVersion(), "2.1.0");

    ASSERT_EQ(proxy.received().size(), 2);
    EXPECT_TRUE(proxy.received()[0].header("Proxy-Authorization").isEmpty());
    const SoapStub::Received& accepted = proxy.received()[1];
    expectDesignedRequest(accepted, service);
    const QByteArray authorization = accepted.header("Proxy-Authorization");
    ASSERT_TRUE(authorization.startsWith("Basic "));
    // mid(6) skips the six characters of "Basic "; the rest decodes to user, colon and password.
    EXPECT_TRUE(QByteArray::fromBase64(authorization.mid(6)) ==
                "u:" + updatetest::password().toUtf8())
        << "the proxy login differs from the stored one";
}

} // namespace
